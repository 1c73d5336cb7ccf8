// settings.ini as a user or another program may leave it: LoadSettingsIni on any bytes, then
// the write-back it always does. The rate and the buffer size come out in their ranges, and the
// file written reads back to the same record.
#include <filesystem>
#include <fstream>

#include "FuzzSupport.h"
#include "app/StandaloneSettings.h"
#include "common/TestEnv.h"

using mv7::fuzz::Check;
namespace app = mv7::app;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = mv7::test::MakeTempDir("settings") / "settings.ini";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  app::StandaloneSettings first;
  Check(app::LoadSettingsIni(path, first), "a load always succeeds");
  Check(first.mAudioSR >= app::kMinSampleRateHz && first.mAudioSR <= app::kMaxSampleRateHz,
        "the rate is one the program runs at");
  Check(first.mBufferSize >= app::kMinBufferFrames && first.mBufferSize <= app::kMaxBufferFrames,
        "the buffer size is one the program runs with");
  app::StandaloneSettings second;
  Check(app::LoadSettingsIni(path, second), "the written file loads");
  Check(second.Equals(first), "the written file reads back to the same record");
  return 0;
}
