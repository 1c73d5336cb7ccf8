// mv7-mks80sim: a simulated MKS-80 on JACK, the peer of the link's tests.
//
//   mv7-mks80sim [--name NAME] [--unit N] [--log FILE] [--control FIFO] [--memory FILE]
//                [--deadline SECONDS] [--eof own|host]
//
//   --name      the JACK client's name (default "MKS-80 sim"); its ports are NAME:in and NAME:out.
//               The server is the one JACK_DEFAULT_SERVER names; none is ever started.
//   --unit      the unit number 0..15 (MIDI channel - 1) it answers (default 0).
//   --log       where the log's lines go (default stderr); each line is flushed at once.
//   --control   a FIFO (made when missing) whose lines are commands; default: standard input.
//   --memory    the memory file (3,968 bytes of seven-bit data): read at start, made from a
//               fixed pattern when missing, written after every completed load.
//   --deadline  ends the program after this many seconds (default 120).
//   --eof       after a requested dump: "host" (default) waits for the host's EOF, "own" sends
//               its own EOF.
// SIGTERM or SIGINT ends it too. Exit status 0 after a clean end, 2 for bad options or a bad
// memory file, 3 when JACK cannot be reached.
//
// Commands (one a line; numbers in decimal or with 0x):
//   ipr LEVEL GROUP NUMBER VALUE   a knob turned on the unit: sets it and sends the IPR
//   send HEX...                    sends these bytes as they are ("send F0 41 ... F7")
//   edit                           logs the edit buffer
//   dump                           dumps unasked: WSF, a DAT per ACK, EOF
//   load                           asks the host with an RQF and loads the DATs that come
//   eof own|host                   as --eof
//   busy on|off                    answers every WSF and RQF with RJC while on
//   silent-after-dats K            stops answering once K DATs are sent (0: off)
//   silent-after-acks K            stops answering once K DATs are acknowledged (0: off)
//   spoil-dat K                    DAT K goes out with a wrong checksum (0: off)
//   err-at K | rjc-at K            answers the K-th DAT received with ERR (once) or RJC
//   after-err rjc|resend           after the host's ERR: RJC (default), or the DAT once more
//   hold-after-dats K              a slow unit: once K DATs are sent, waits for "release"
//   release                        goes on with the held dump (the next DAT)
//   drop-ack K                     stores the K-th DAT received, but its ACK is lost
//   repeat-dat K                   DAT K goes out twice in a row (as a MIDI merger may double it)
//   echo-dat K J                   DAT K goes out once more right after DAT J (a MIDI loop's late echo)
//   eof-keeps-partial on|off       an EOF after fewer than 16 DATs writes what came (default off)
//   faults off                     every fault and busy off
//   quit                           ends the program
//
// Log lines: "ready NAME unit N" once the ports exist; "in HEX" and "out HEX" for every message;
// "set tone|patch GROUP NUMBER VALUE", "apr tone|patch GROUP HEX", "pgr HEX", "edit ...";
// "ignored ...", "error ..."; "dump: ...", "load: ...", "transfer ended: ...", "busy: RJC",
// "silent: ...", "held: ..."; "link: in|out connected|unconnected" once the server runs a period with the
// port's connections changed (a peer waits for it before its first message); "command LINE";
// "exit deadline|signal|quit|server gone" last.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mks80sim/JackMidiClient.h"
#include "tools/mks80sim/Mks80Sim.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

struct Options {
  std::string name = "MKS-80 sim";
  int unit = 0;
  std::string log;
  std::string control;
  std::string memory;
  double deadline = 120.0;
  bool ownEof = false;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--name" && !v.empty()) {
      o.name = v;
    } else if (a == "--unit") {
      o.unit = static_cast<int>(std::strtol(v.c_str(), &end, 10));
      if (*end || o.unit < 0 || o.unit > 15) return false;
    } else if (a == "--log") {
      o.log = v;
    } else if (a == "--control") {
      o.control = v;
    } else if (a == "--memory") {
      o.memory = v;
    } else if (a == "--deadline") {
      o.deadline = std::strtod(v.c_str(), &end);
      if (*end || !(o.deadline > 0)) return false;
    } else if (a == "--eof" && (v == "own" || v == "host")) {
      o.ownEof = v == "own";
    } else {
      return false;
    }
  }
  return true;
}

// Splits what the control input gave into lines; the last piece waits for its newline.
class LineReader {
 public:
  explicit LineReader(int fd) : mFd(fd) {}
  template <class F>
  void Drain(F&& onLine) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(mFd, buffer, sizeof buffer)) > 0) {
      mText.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = mText.find('\n')) != std::string::npos;) {
        onLine(mText.substr(0, nl));
        mText.erase(0, nl + 1);
      }
    }
  }

 private:
  int mFd;
  std::string mText;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: mv7-mks80sim [--name NAME] [--unit 0..15] [--log FILE] [--control FIFO]"
                 " [--memory FILE] [--deadline SECONDS] [--eof own|host]\n");
    return 2;
  }
  std::FILE* log = o.log.empty() ? stderr : std::fopen(o.log.c_str(), "a");
  if (!log) return 2;
  const auto logLine = [log](const std::string& line) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
  };

  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  int controlFd = STDIN_FILENO;
  if (!o.control.empty()) {
    if (mkfifo(o.control.c_str(), 0600) != 0 && errno != EEXIST) {
      logLine("error control FIFO not made: " + std::string(std::strerror(errno)));
      return 2;
    }
    // Read and write: the FIFO never reads as ended while no writer holds it open.
    controlFd = open(o.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  } else {
    fcntl(controlFd, F_SETFL, fcntl(controlFd, F_GETFL) | O_NONBLOCK);
  }
  if (controlFd < 0) return 2;

  mv7::tools::JackMidiClient jack;
  mv7::tools::Mks80Sim unit(
      o.unit, [&jack](const mv7::tools::Bytes& m) { jack.Send(m); }, logLine);
  if (!o.memory.empty() && !unit.OpenMemory(o.memory)) return 2;
  if (o.ownEof) unit.Command("eof own");

  std::string error;
  if (!jack.Open(o.name, error)) {
    logLine("error " + error);
    return 3;
  }
  logLine("ready " + o.name + " unit " + std::to_string(o.unit));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.deadline);
  LineReader control(controlFd);
  std::string why;
  mv7::tools::Bytes message;
  bool inLinked = false, outLinked = false;
  const auto logLink = [&logLine](const char* port, bool now, bool& was) {
    if (now != was) logLine(std::string("link: ") + port + (now ? " connected" : " unconnected"));
    was = now;
  };
  while (why.empty()) {
    pollfd p{controlFd, POLLIN, 0};
    poll(&p, 1, 2);
    logLink("in", jack.InLinked(), inLinked);
    logLink("out", jack.OutLinked(), outLinked);
    control.Drain([&unit](const std::string& line) { unit.Command(line); });
    while (jack.Take(message)) unit.Receive(message);
    if (unit.QuitAsked()) why = "quit";
    if (gStop.load()) why = "signal";
    if (jack.ServerGone()) why = "server gone";
    if (std::chrono::steady_clock::now() > deadline) why = "deadline";
  }
  if (jack.Dropped() > 0) logLine("error " + std::to_string(jack.Dropped()) + " messages dropped");
  jack.Close();
  logLine("exit " + why);
  return 0;
}
