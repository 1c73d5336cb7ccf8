// ReadJsonFile on any file, then WriteJsonFile of what was read: the written file reads back
// to the same value.
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "common/TestEnv.h"
#include "support/FileIo.h"

using mv7::fuzz::Check;

// Runs once before the first input, so the environment is isolated before any file is written.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The folder is static, so it is made once and reused by every input; each run overwrites
  // in.json and out.json.
  static const std::filesystem::path folder = mv7::test::MakeTempDir("json");
  const std::filesystem::path in = folder / "in.json", out = folder / "out.json";
  {
    // Truncation keeps a shorter input from leaving bytes of a longer earlier one. The block
    // closes the stream, flushing the bytes before ReadJsonFile opens the file.
    std::ofstream file(in, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  nlohmann::json value;
  std::string error;
  // A refused file ends the run; the only failure here is a refusal with an empty message.
  if (!ReadJsonFile(in, value, error)) {
    Check(!error.empty(), "a refused file says why");
    return 0;
  }
  Check(WriteJsonFile(out, value, error), "what was read can be written");
  nlohmann::json back;
  Check(ReadJsonFile(out, back, error), "what was written reads");
  // Parsed values are compared, not bytes, so the written file may be laid out differently from
  // the input.
  Check(back == value, "the written file holds the same value");
  return 0;
}
