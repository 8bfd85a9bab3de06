// ffmpeg_decoder.cpp: demux, decode and resample to the mixer format. A damaged packet is
// skipped; a run of failures or an I/O error ends the audio, as the end of the file does.
#include "ffmpeg_decoder.h"

#include <vector>

#include "../base/sound_error.h"

namespace lirovanto::sound {
namespace {

constexpr unsigned kMaxConsecutiveErrors = 64;

}  // namespace

FfmpegDecoder::FfmpegDecoder(const std::string& path, SoundInfo* info) : file_(path) {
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

bool FfmpegDecoder::decodeMore() {
  while (pending_.empty()) {
    if (receiveFrames()) continue;
    if (finished_) return !pending_.empty();  // the resampler's last frames, if any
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
bool FfmpegDecoder::receiveFrames() {
  bool converted = false;
  for (;;) {
    const int error = avcodec_receive_frame(codec_.get(), frame_.get());
    if (error == AVERROR(EAGAIN)) break;
    if (error == AVERROR_EOF) {
      if (flushing_) {
        finished_ = true;
        resampler_.drain(pending_);  // what it held back for filtering
      }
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

int64_t FfmpegDecoder::frameStartSample(const AVFrame& frame) const {
  const AVStream* stream = file_.audioStream();
  const int64_t pts = frame.best_effort_timestamp;
  if (pts == kNoTimestamp) return -1;
  const int64_t start = stream->start_time != kNoTimestamp ? stream->start_time : 0;
  return av_rescale_q(pts - start, stream->time_base, AVRational{1, frame.sample_rate});
}

void FfmpegDecoder::convertFrame(const AVFrame& frame) {
  if (frame.nb_samples <= 0) return;
  checkPlausibleAudio(frame.sample_rate, frame.ch_layout.nb_channels);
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
  resampler_.convert(input.data(), frame.nb_samples - skip, frame.sample_rate, format,
                     frame.ch_layout, pending_);
}

bool FfmpegDecoder::seekDemuxer(uint64_t frame) {
  const AVStream* stream = file_.audioStream();
  const int64_t start = stream->start_time != kNoTimestamp ? stream->start_time : 0;
  const int64_t target =
      start + av_rescale_q(static_cast<int64_t>(frame), AVRational{1, kMixRate}, stream->time_base);
  return av_seek_frame(file_.format(), file_.audioIndex(), target, AVSEEK_FLAG_BACKWARD) >= 0 ||
         avformat_seek_file(file_.format(), file_.audioIndex(), INT64_MIN, target, target, 0) >= 0;
}

bool FfmpegDecoder::seek(uint64_t frame) noexcept {
  try {
    if (!seekDemuxer(frame)) {
      finished_ = true;
      return false;
    }
    avcodec_flush_buffers(codec_.get());
    resampler_.reset();  // drop the resampler's history along with the old position
    dropPending();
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

std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, SoundInfo* info) {
  return std::make_unique<FfmpegDecoder>(path, info);
}

SoundInfo readFfmpegInfo(const std::string& path) {
  MediaFile file(path);
  return readSoundInfo(file);
}

}  // namespace lirovanto::sound
