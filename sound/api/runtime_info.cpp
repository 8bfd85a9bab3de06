// runtime_info.cpp: the outputs that open and the decoding libraries' versions, as text.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}
#include <vorbis/codec.h>

#include "../output/output.h"
#include "runtime_info.h"

namespace lirovanto::sound {
namespace {

// "name MAJOR.MINOR.MICRO" from a version number as FFmpeg's libraries report it.
std::string ffmpegLibrary(const char* name, unsigned version) {
  return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

std::string outputsLine() {
  std::string names;
  for (const std::string& name : automaticOutputsThatOpen())
    names += (names.empty() ? "" : ", ") + name;
  return "outputs found: " +
         (names.empty() ? std::string("none (null and wav still work)") : names);
}

}  // namespace

std::string runtimeInfo() {
  return outputsLine() + "\n" + "FFmpeg: " + ffmpegLibrary("libavformat", avformat_version()) +
         ", " + ffmpegLibrary("libavcodec", avcodec_version()) + ", " +
         ffmpegLibrary("libavutil", avutil_version()) + ", " +
         ffmpegLibrary("libswresample", swresample_version()) + "\n" +
         "Vorbis: " + vorbis_version_string() + "\n";
}

}  // namespace lirovanto::sound
