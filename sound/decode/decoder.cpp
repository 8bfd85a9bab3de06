// decoder.cpp: demux, decode and resample to the mixer format. A damaged packet is skipped; a
// run of failures or an I/O error ends the audio, as the end of the file does.
#include "decoder.h"

#include <algorithm>
#include <cstring>

#include "../core/sound_error.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace lirovanto::sound {
namespace {

constexpr unsigned kMaxConsecutiveErrors = 64;
// Audio outside these bounds is damaged data; resampling from it would cost minutes.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;
constexpr AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;

}  // namespace

Decoder::Decoder(const std::string& path, SoundInfo* info) : file_(path) {
  if (info) {
    const int64_t opened = avio_tell(file_.format()->pb);
    *info = readSoundInfo(file_);
    // A length scan read the packets: back to the start, without opening the file again.
    if (avio_tell(file_.format()->pb) != opened) file_.restart(path);
  }
  file_.completeStreamInfo();
  const AVCodecParameters* parameters = file_.audioStream()->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) throw SoundError(FMOD_ERR_FORMAT, "no decoder for this audio");
  codec_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!codec_ || !packet_ || !frame_) throw SoundError(FMOD_ERR_MEMORY, "decoder");
  if (avcodec_parameters_to_context(codec_.get(), parameters) < 0) {
    throw SoundError(FMOD_ERR_CODEC, "decoder parameters");
  }
  codec_->pkt_timebase = file_.audioStream()->time_base;
  codec_->thread_count = 1;
  if (avcodec_open2(codec_.get(), codec, nullptr) < 0) {
    throw SoundError(FMOD_ERR_CODEC, "decoder does not open");
  }
  // An undecodable file must fail now, not on the mixer thread.
  if (!decodeMore()) throw SoundError(FMOD_ERR_CODEC, "no decodable audio");
}

Decoder::~Decoder() { av_channel_layout_uninit(&resamplerLayout_); }

size_t Decoder::read(float* out, size_t frames) noexcept {
  size_t done = 0;
  try {
    while (done < frames) {
      const size_t available = (pending_.size() - pendingOffset_) / kMixChannels;
      if (available == 0) {
        if (finished_ || !decodeMore()) break;
        continue;
      }
      const size_t take = std::min(available, frames - done);
      std::memcpy(out + done * kMixChannels, pending_.data() + pendingOffset_,
                  take * kMixChannels * sizeof(float));
      pendingOffset_ += take * kMixChannels;
      done += take;
    }
  } catch (...) {
    finished_ = true;
  }
  return done;
}

bool Decoder::decodeMore() {
  pending_.clear();
  pendingOffset_ = 0;
  while (pending_.empty()) {
    if (receiveFrames()) continue;
    if (finished_) return false;
    if (flushing_) {
      finished_ = true;
      return !pending_.empty();
    }
    const int error = av_read_frame(file_.format(), packet_.get());
    if (error < 0) {
      // End of file, or a read error (a file truncated or gone): drain what is decoded.
      flushing_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == file_.audioIndex()) {
      const int sent = avcodec_send_packet(codec_.get(), packet_.get());
      if (sent < 0 && sent != AVERROR(EAGAIN) && ++consecutiveErrors_ > kMaxConsecutiveErrors) {
        finished_ = true;
      }
    }
    av_packet_unref(packet_.get());
  }
  return true;
}

// Takes every frame the codec has ready. True when at least one frame was converted.
bool Decoder::receiveFrames() {
  bool converted = false;
  for (;;) {
    const int error = avcodec_receive_frame(codec_.get(), frame_.get());
    if (error == AVERROR(EAGAIN)) break;
    if (error == AVERROR_EOF) {
      if (flushing_) finished_ = true;
      break;
    }
    if (error < 0) {
      if (++consecutiveErrors_ > kMaxConsecutiveErrors) {
        finished_ = true;
        break;
      }
      continue;
    }
    consecutiveErrors_ = 0;
    file_.noteProgress();
    const size_t before = pending_.size();
    convertFrame(*frame_);
    av_frame_unref(frame_.get());
    converted = converted || pending_.size() > before;
  }
  return converted;
}

int64_t Decoder::frameStartSample(const AVFrame& frame) const {
  const AVStream* stream = file_.audioStream();
  const int64_t pts = frame.best_effort_timestamp;
  if (pts == kNoTimestamp) return -1;
  const int64_t start = stream->start_time != kNoTimestamp ? stream->start_time : 0;
  return av_rescale_q(pts - start, stream->time_base, AVRational{1, frame.sample_rate});
}

void Decoder::setUpResampler(const AVFrame& frame) {
  if (resampler_ && resamplerRate_ == frame.sample_rate && resamplerFormat_ == frame.format &&
      av_channel_layout_compare(&resamplerLayout_, &frame.ch_layout) == 0) {
    return;
  }
  SwrContext* context = nullptr;
  AVChannelLayout outputLayout = kStereo;  // this FFmpeg wants non-const layouts
  AVChannelLayout inputLayout{};
  if (av_channel_layout_copy(&inputLayout, &frame.ch_layout) < 0) {
    throw SoundError(FMOD_ERR_MEMORY, "channel layout");
  }
  const int allocated = swr_alloc_set_opts2(&context, &outputLayout, AV_SAMPLE_FMT_FLT, kMixRate, &inputLayout,
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                          nullptr);
  av_channel_layout_uninit(&inputLayout);
  if (allocated < 0) {
    throw SoundError(FMOD_ERR_MEMORY, "resampler");
  }
  SwrPtr resampler(context);
  if (frame.ch_layout.nb_channels == 1) {
    // A mono file plays at full level on both sides.
    av_opt_set_double(context, "center_mix_level", 1.0, 0);
  }
  if (swr_init(context) < 0) throw SoundError(FMOD_ERR_CODEC, "resampler set-up");
  resampler_ = std::move(resampler);
  resamplerRate_ = frame.sample_rate;
  resamplerFormat_ = frame.format;
  av_channel_layout_uninit(&resamplerLayout_);
  av_channel_layout_copy(&resamplerLayout_, &frame.ch_layout);
}

void Decoder::convertFrame(const AVFrame& frame) {
  if (frame.nb_samples <= 0) return;
  if (frame.sample_rate < kMinSampleRate || frame.sample_rate > kMaxSampleRate ||
      frame.ch_layout.nb_channels <= 0 || frame.ch_layout.nb_channels > kMaxChannels) {
    throw SoundError(FMOD_ERR_FORMAT, "implausible sample rate or channel count");
  }
  int skip = 0;  // source samples to drop from this frame (landing after a seek)
  if (discardBeforeSample_ >= 0) {
    const int64_t start = frameStartSample(frame);
    if (start >= 0) {
      const int64_t drop = discardBeforeSample_ - start;
      if (drop >= frame.nb_samples) return;
      skip = drop > 0 ? static_cast<int>(drop) : 0;
    }
    discardBeforeSample_ = -1;
  }
  setUpResampler(frame);
  const int inputSamples = frame.nb_samples - skip;
  const int capacity = swr_get_out_samples(resampler_.get(), inputSamples);
  if (capacity <= 0) return;
  const size_t base = pending_.size();
  pending_.resize(base + static_cast<size_t>(capacity) * kMixChannels);
  uint8_t* output[] = {reinterpret_cast<uint8_t*>(pending_.data() + base)};

  // Input pointers advanced past the skipped samples.
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int bytesPerSample = av_get_bytes_per_sample(format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int planes = planar ? frame.ch_layout.nb_channels : 1;
  std::vector<const uint8_t*> input(static_cast<size_t>(planes));
  for (int p = 0; p < planes; ++p) {
    const int stride = planar ? bytesPerSample : bytesPerSample * frame.ch_layout.nb_channels;
    input[static_cast<size_t>(p)] = frame.extended_data[p] + static_cast<ptrdiff_t>(skip) * stride;
  }
  const int converted =
      swr_convert(resampler_.get(), output, capacity, input.data(), inputSamples);
  pending_.resize(base + static_cast<size_t>(std::max(converted, 0)) * kMixChannels);
}

bool Decoder::seekDemuxer(uint64_t frame) {
  const AVStream* stream = file_.audioStream();
  const int64_t start = stream->start_time != kNoTimestamp ? stream->start_time : 0;
  const int64_t target =
      start + av_rescale_q(static_cast<int64_t>(frame), AVRational{1, kMixRate}, stream->time_base);
  return av_seek_frame(file_.format(), file_.audioIndex(), target, AVSEEK_FLAG_BACKWARD) >= 0 ||
         avformat_seek_file(file_.format(), file_.audioIndex(), INT64_MIN, target, target, 0) >= 0;
}

bool Decoder::seek(uint64_t frame) noexcept {
  try {
    if (!seekDemuxer(frame)) {
      finished_ = true;
      return false;
    }
    avcodec_flush_buffers(codec_.get());
    resampler_.reset();  // drop the resampler's history along with the old position
    pending_.clear();
    pendingOffset_ = 0;
    flushing_ = false;
    finished_ = false;
    consecutiveErrors_ = 0;
    const int sourceRate = codec_->sample_rate > 0 ? codec_->sample_rate : kMixRate;
    discardBeforeSample_ = av_rescale(static_cast<int64_t>(frame), sourceRate, kMixRate);
    return true;
  } catch (...) {
    finished_ = true;
    return false;
  }
}

}  // namespace lirovanto::sound
