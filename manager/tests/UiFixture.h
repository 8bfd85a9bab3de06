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

  // A modal call running on a thread of its own. If a test stops early, the windows still
  // open are closed so the thread can end.
  template <class T>
  struct Modal {
    std::future<T> future;
    ~Modal() {
      if (future.valid() && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (Ui* ui = Ui::instance()) ui->closeAllWindows();
        future.wait();
      }
    }
    std::future_status wait_for(std::chrono::milliseconds d) { return future.wait_for(d); }
  };
  template <class Fn>
  static auto async(Fn&& fn) {
    using T = decltype(fn());
    return Modal<T>{std::async(std::launch::async, std::forward<Fn>(fn))};
  }
  // Waits for a modal call's result without hanging the test run forever.
  template <class T>
  static T get(Modal<T>& m) {
    if (m.future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "a modal call did not return";
      if (Ui* ui = Ui::instance()) ui->closeAllWindows();
    }
    return m.future.get();
  }

  Ui* ui_ = nullptr;
  HeadlessConsole* con_ = nullptr;
};

}  // namespace lv::test
