// How long a command that runs on the window thread holds that thread, for the argument
// shapes that cost the reader most per byte (a long line of small numbers, one key given
// over and over, one long string), at 1 MB and 5 MB. "inline" is the old way (the text read,
// the body run and the values freed on the window thread); "window_calls" is the time
// the window thread spends in submit() and in the body once a worker has read the text
// (over 1 MiB: the refusal). The figure to read is the time per iteration: the stall.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/commands/args.h"
#include "app/window_calls.h"
#include "load/load_record.h"

namespace {

using namespace rozeviz;
using Clock = std::chrono::steady_clock;

std::string shaped(int shape, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 16);
  switch (shape) {
    case 0:  // small numbers
      text = "{\"fields\":[";
      while (text.size() + 4 < bytes) text += "1,";
      text += "1]}";
      break;
    case 1:  // one key given again and again
      text = "{\"fields\":{";
      while (text.size() + 10 < bytes) text += "\"a\":1,";
      text += "\"a\":1}}";
      break;
    default:  // one long string
      text = "{\"text\":\"" + std::string(bytes - 12, 'x') + "\"}";
  }
  return text;
}

const char* shape_name(int shape) { return shape == 0 ? "small numbers" : shape == 1 ? "duplicate keys" : "long string"; }

// What the two largest real window-thread commands do with their argument: read `fields`
// as a load's fields, or take `text`.
void body(const commands::CommandArgs& args) {
  auto fields = args.record<RozevIZDataWithConfidence>("fields", load_fields_from_value);
  auto text = args.string("text");
  benchmark::DoNotOptimize(fields);
  benchmark::DoNotOptimize(text);
}

void BM_Inline(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const std::string text = shaped(shape, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      commands::CommandArgs args("broadcast_load_fields", text);
      body(args);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetLabel(shape_name(shape));
}

// One worker thread; the window thread is the benchmark's own, which runs the queued
// window tasks and times only them and submit().
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    post(nullptr);
    thread_.join();
  }
  void post(commands::WindowCalls::Task task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      commands::WindowCalls::Task task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!task) return;
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<commands::WindowCalls::Task> tasks_;
  std::thread thread_;
};

void BM_WindowCalls(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const std::string text = shaped(shape, static_cast<std::size_t>(state.range(1)));
  Worker worker;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<commands::WindowCalls::Task> window_tasks;
  commands::WindowCalls calls([&worker](commands::WindowCalls::Task t) { worker.post(std::move(t)); },
                              [&](commands::WindowCalls::Task t) {
                                {
                                  std::lock_guard lock(mutex);
                                  window_tasks.push_back(std::move(t));
                                }
                                wake.notify_one();
                              });
  double longest = 0;
  for (auto _ : state) {
    std::string copy = text;  // the text as it arrives from the page
    bool answered = false;
    auto start = Clock::now();
    auto taken = calls.submit("broadcast_load_fields", std::move(copy), [&](const commands::CommandArgs& args) {
      body(args);
      answered = true;
    });
    double stall = std::chrono::duration<double>(Clock::now() - start).count();
    double busy = stall;
    if (!taken) answered = true;
    while (!answered) {
      commands::WindowCalls::Task task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !window_tasks.empty(); });
        task = std::move(window_tasks.front());
        window_tasks.pop_front();
      }
      start = Clock::now();
      task();
      const double one = std::chrono::duration<double>(Clock::now() - start).count();
      stall = std::max(stall, one);
      busy += one;
    }
    longest = std::max(longest, stall);
    state.SetIterationTime(busy);
  }
  state.counters["longest_ms"] = longest * 1000;
  state.SetLabel(std::string(shape_name(shape)) + (text.size() > commands::kMaxWindowCommandArgsBytes ? ", refused" : ""));
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2})
    for (long bytes : {1'000'000L, 1L << 20, 5'000'000L}) b->Args({shape, bytes});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Inline)->Apply(shapes);
// Each iteration also waits for the worker's read, which the manual time leaves out: a few
// iterations give the figure without minutes of reading.
BENCHMARK(BM_WindowCalls)->Apply(shapes)->Iterations(8);
