// fades_bench: what a listener hears at the edges of playback. A 440 Hz tone plays into the
// sound library's WAV output while the bench changes the volume, pauses, resumes, seeks and
// stops, 100 ms apart at least; for each change it prints the largest sample-to-sample step
// from the call to just after the next change (or the end) against the tone's own largest step, the reference from the same file (1.0: as smooth as
// the tone; a click reads up to 16). With PulseAudio and parec installed, it then plays the
// tone through a private sound server and prints how much sound followed the position of a
// pause and of a stop.
// Usage: fades_bench
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "testsupport/SoundServer.h"

using namespace lirovanto::sound::testing;
using lirovanto::testsupport::SoundServer;

namespace {

using namespace std::chrono_literals;

// A pause's fade lies at the end of what was written before the resume: each window reaches
// this far past the next call.
constexpr size_t kPast = kRate / 100;

struct Event {
  const char* name;
  uint32_t atMs;  // the position it waits for
  std::function<void(FMOD_SOUND*, FMOD_CHANNEL*)> make;
};

void stepsAtEvents(const ScratchFolder& dir, const std::string& tonePath, const Pcm& tone) {
  const std::string recorded = dir / "out.wav";
  const std::vector<Event> events = {
      {"volume 1 -> 0.2", 300,
       [](FMOD_SOUND*, FMOD_CHANNEL* c) { FMOD_Channel_SetVolume(c, 0.2f); }},
      {"volume 0.2 -> 1", 600,
       [](FMOD_SOUND*, FMOD_CHANNEL* c) { FMOD_Channel_SetVolume(c, 1.0f); }},
      {"pause", 900, [](FMOD_SOUND*, FMOD_CHANNEL* c) { FMOD_Channel_SetPaused(c, 1); }},
      {"resume", 0, [](FMOD_SOUND*, FMOD_CHANNEL* c) { FMOD_Channel_SetPaused(c, 0); }},
      {"seek", 1300,
       [](FMOD_SOUND*, FMOD_CHANNEL* c) { FMOD_Channel_SetPosition(c, 4000, FMOD_TIMEUNIT_MS); }},
      {"stop", 4300, [](FMOD_SOUND* s, FMOD_CHANNEL*) { FMOD_Sound_Release(s); }},
  };
  std::vector<size_t> marks;
  {
    AudioSystem audio("wav:" + recorded, "1");  // real time: a rest is recorded as silence
    FMOD_SOUND* sound = audio.open(tonePath);
    FMOD_CHANNEL* channel = audio.play(sound);
    for (const Event& event : events) {
      eventually([&] { return positionOf(channel) >= event.atMs; });
      marks.push_back(readWav(recorded).frames());
      event.make(sound, channel);
      std::this_thread::sleep_for(100ms);  // real time: a pause is recorded as 100 ms of silence
    }
  }
  const Pcm played = readWav(recorded);
  const int toneStep = largestStep(tone, 0, tone.frames());
  std::printf("largest step after each change, against the tone's own (%d):\n", toneStep);
  for (size_t i = 0; i < events.size(); ++i) {
    const size_t to = i + 1 < events.size() ? marks[i + 1] + kPast : played.frames();
    const int step = largestStep(played, marks[i] + 1, to);
    std::printf("  %-16s %5.2f x\n", events[i].name, static_cast<double>(step) / toneStep);
  }
}

// Sound heard after the position of a pause or stop made at 700 ms, in ms.
double tailThroughServer(const SoundServer& server, const std::string& tonePath, bool stop) {
  const std::string capture = server.folder() + "/capture.raw";
  const pid_t recorder = lirovanto::testsupport::startRecording(capture, 2);
  eventually([&] { return readRawPcm(capture).frames() > kRate / 10; });
  double tail = -1;
  {
    AudioSystem audio("pulse", "1");
    if (audio.initResult() == FMOD_OK) {
      FMOD_SOUND* sound = audio.open(tonePath);
      FMOD_CHANNEL* channel = audio.play(sound);
      eventually([&] { return positionOf(channel) >= 700; });
      const uint32_t position = positionOf(channel);
      if (stop) {
        FMOD_Sound_Release(sound);
      } else {
        FMOD_Channel_SetPaused(channel, 1);
      }
      const size_t mark = readRawPcm(capture).frames();
      eventually([&] { return readRawPcm(capture).frames() > mark + kRate / 2; });
      const auto soundFrames = static_cast<double>(soundIn(readRawPcm(capture)));
      tail = (soundFrames - position * (kRate / 1000.0)) * 1000.0 / kRate;
    }
  }
  lirovanto::testsupport::stopProgram(recorder);
  return tail;
}

}  // namespace

int main() {
  ScratchFolder dir("fades-bench");
  const std::string tonePath = dir / "tone.wav";
  const Pcm tone = sinePcm(6.0, 440, 0.5);
  writeWav(tonePath, tone);
  stepsAtEvents(dir, tonePath, tone);

  if (!haveProgram("pulseaudio") || !haveProgram("parec")) {
    std::printf("no pulseaudio: the tails through a sound server are not measured\n");
    return 0;
  }
  SoundServer server;
  if (!server.started()) {
    std::printf("the private sound server did not start\n");
    return 1;
  }
  std::printf(
      "sound after the position of the call, through the sound server (ms; the ramp is "
      "5 ms):\n");
  for (const bool stop : {false, true}) {
    std::printf("  %-6s", stop ? "stop" : "pause");
    for (int round = 0; round < 3; ++round) {
      std::printf(" %6.1f", tailThroughServer(server, tonePath, stop));
    }
    std::printf("\n");
  }
  return 0;
}
