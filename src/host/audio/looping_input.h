// A file input that starts again at its end (--loop), for demonstrations and tests that need
// an input which never ends. Each round reads the file anew from its start, so a round gives
// exactly what a single play of the file gives.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "platform/audio_io.h"

namespace sonotrace::host {

class LoopingInput final : public platform::AudioInput {
 public:
  using Opener = std::function<std::unique_ptr<platform::AudioInput>()>;
  // `first` is the file opened once already; `reopen` opens it again for the next round.
  LoopingInput(std::unique_ptr<platform::AudioInput> first, Opener reopen)
      : input_(std::move(first)), reopen_(std::move(reopen)) {}

  void Start(int rate_hz) override {
    rate_hz_ = rate_hz;
    input_->Start(rate_hz);
  }

  std::size_t Read(std::span<int16_t> out) override {
    std::size_t filled = 0;
    while (filled < out.size() && !ended_) {
      const std::size_t got = input_->Read(out.subspan(filled));
      filled += got;
      if (got > 0) {
        round_gave_samples_ = true;
        continue;
      }
      if (!input_->Finished()) break;
      // A file without a sample would be opened again and again for nothing; one that can no
      // longer be opened ends as a file does.
      std::unique_ptr<platform::AudioInput> next = round_gave_samples_ ? reopen_() : nullptr;
      if (!next) {
        ended_ = true;
        break;
      }
      input_ = std::move(next);
      input_->Start(rate_hz_);
      round_gave_samples_ = false;
    }
    return filled;
  }

  bool Finished() const override { return ended_; }

 private:
  std::unique_ptr<platform::AudioInput> input_;
  Opener reopen_;
  int rate_hz_ = 0;
  bool round_gave_samples_ = false;
  bool ended_ = false;
};

}  // namespace sonotrace::host
