// UiFixture.h: a headless UI core per test, and helpers to run modal calls on another thread.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "ui/Ui.h"

namespace lv::test {

class HeadlessUi : public ::testing::Test {
 protected:
  void start(int width, int height) {
    ui_ = &Ui::startHeadless(width, height);
    con_ = ui_->headless();
  }
  void SetUp() override { start(80, 25); }
  void TearDown() override { Ui::stop(); }

  // Runs fn on a thread of its own; the future gives its result.
  template <class Fn>
  static auto async(Fn&& fn) {
    return std::async(std::launch::async, std::forward<Fn>(fn));
  }
  // Waits for a future without hanging the test run forever.
  template <class T>
  static T get(std::future<T>& f) {
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "a modal call did not return";
      std::abort();
    }
    return f.get();
  }

  Ui* ui_ = nullptr;
  HeadlessConsole* con_ = nullptr;
};

}  // namespace lv::test
