// PulseAudio layer over libpulse's threaded main loop. Every call opens its own short
// connection (and every record stream keeps its own), so the UI thread's device list and
// a running capture share nothing, and a server that restarts is simply found again.
// Waiting on the server is always bounded: a server that does not answer must not freeze
// the window that asked for the device list.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "platform/audio.h"
#include "platform/linux/read_gather.h"

namespace rozeviz::platform {

std::string pulse_error_text(int code) {
  // libpulse answers no text at all (a null pointer) for a code it does not know; this
  // runs inside the library's callbacks, where a throw would end the whole process.
  const char* text = pa_strerror(code);
  return text ? std::string(text) : "sound server error " + std::to_string(code);
}

namespace {

std::string context_error(pa_context* c) { return pulse_error_text(pa_context_errno(c)); }

std::string bound_text(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// One connection to the server: a threaded main loop and a context on it.
class PaConnection {
 public:
  static std::expected<std::unique_ptr<PaConnection>, std::string> open(
      std::chrono::milliseconds bound) {
    std::unique_ptr<PaConnection> c(new PaConnection(bound));
    c->ml_ = pa_threaded_mainloop_new();
    if (!c->ml_) return std::unexpected("could not create the PulseAudio main loop");
    c->ctx_ = pa_context_new(pa_threaded_mainloop_get_api(c->ml_), "RozevIZ");
    if (!c->ctx_) return std::unexpected("could not create a PulseAudio context");
    pa_context_set_state_callback(c->ctx_, &PaConnection::on_state, c->ml_);
    // No autospawn: a machine without a sound server answers at once instead of
    // starting one behind the user's back.
    if (pa_context_connect(c->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return std::unexpected(context_error(c->ctx_));
    if (pa_threaded_mainloop_start(c->ml_) < 0)
      return std::unexpected("could not start the PulseAudio main loop");
    c->started_ = true;

    pa_threaded_mainloop_lock(c->ml_);
    pa_context* ctx = c->ctx_;
    const bool answered = c->wait([ctx] {
      auto s = pa_context_get_state(ctx);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    const auto state = pa_context_get_state(ctx);
    std::string err = state == PA_CONTEXT_READY ? "" : context_error(ctx);
    pa_threaded_mainloop_unlock(c->ml_);
    if (state == PA_CONTEXT_READY) return c;
    if (!answered) return std::unexpected("the sound server did not answer within " + bound_text(bound));
    return std::unexpected(err);
  }

  ~PaConnection() {
    if (!ml_) return;
    if (started_) {
      pa_threaded_mainloop_lock(ml_);
      if (ctx_) {
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
      }
      pa_threaded_mainloop_unlock(ml_);
      pa_threaded_mainloop_stop(ml_);
    } else if (ctx_) {
      pa_context_unref(ctx_);
    }
    pa_threaded_mainloop_free(ml_);
  }

  PaConnection(const PaConnection&) = delete;
  PaConnection& operator=(const PaConnection&) = delete;

  pa_threaded_mainloop* loop() const { return ml_; }
  pa_context* context() const { return ctx_; }
  std::chrono::milliseconds bound() const { return bound_; }

  // With the loop locked: waits until `done` holds or the bound passes. False on time-out.
  template <class Done>
  bool wait(Done done) {
    struct Timer {
      pa_threaded_mainloop* ml;
      bool fired = false;
    } timer{ml_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(ml_);
    timeval tv{};
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(bound_.count()) * PA_USEC_PER_MSEC);
    pa_time_event* ev = api->time_new(
        api, &tv,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* ud) {
          auto* t = static_cast<Timer*>(ud);
          t->fired = true;
          pa_threaded_mainloop_signal(t->ml, 0);
        },
        &timer);
    while (!done() && !timer.fired) pa_threaded_mainloop_wait(ml_);
    if (ev) api->time_free(ev);
    return done();
  }

  // With the loop locked: waits for an operation; cancels it on time-out so that its
  // callback never runs against the caller's (then gone) data.
  template <class Done>
  bool wait_operation(pa_operation* op, Done done) {
    if (!op) return false;
    const bool ok = wait(done);
    if (!ok) pa_operation_cancel(op);
    pa_operation_unref(op);
    return ok;
  }

 private:
  explicit PaConnection(std::chrono::milliseconds bound) : bound_(bound) {}

  static void on_state(pa_context*, void* ml) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ml), 0);
  }

  std::chrono::milliseconds bound_;
  pa_threaded_mainloop* ml_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool started_ = false;
};

// Holds the loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* ml) : ml_(ml) { pa_threaded_mainloop_lock(ml_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(ml_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* ml_;
};

struct SourceRecord {
  std::uint32_t index = 0;
  AudioSource source;
  AudioFormat format;
  pa_channel_map map{};
};

SourceRecord record_of(const pa_source_info* i) {
  SourceRecord r;
  r.index = i->index;
  r.source.id = i->name ? i->name : "";
  if (i->description && *i->description) r.source.description = std::string(i->description);
  r.source.is_monitor = i->monitor_of_sink != PA_INVALID_INDEX;
  r.format = {i->sample_spec.rate, i->sample_spec.channels};
  r.map = i->channel_map;
  return r;
}

struct SourceQuery {
  explicit SourceQuery(pa_threaded_mainloop* loop) : ml(loop) {}
  pa_threaded_mainloop* ml;
  std::vector<SourceRecord> found;
  bool done = false;
  bool failed = false;
};

void on_source_info(pa_context*, const pa_source_info* i, int eol, void* ud) {
  auto* q = static_cast<SourceQuery*>(ud);
  if (eol < 0) {
    q->failed = true;
    q->done = true;
  } else if (eol > 0) {
    q->done = true;
  } else if (i) {
    q->found.push_back(record_of(i));
  }
  pa_threaded_mainloop_signal(q->ml, 0);
}

std::string timed_out(const PaConnection& c) {
  return "the sound server did not answer within " + bound_text(c.bound());
}

// With the loop locked.
std::expected<SourceRecord, std::string> source_by_name(PaConnection& c, const std::string& name) {
  SourceQuery q{c.loop()};
  pa_operation* op =
      pa_context_get_source_info_by_name(c.context(), name.c_str(), on_source_info, &q);
  if (!op) return std::unexpected(context_error(c.context()));
  if (!c.wait_operation(op, [&] { return q.done; })) return std::unexpected(timed_out(c));
  if (q.failed || q.found.empty()) return std::unexpected(context_error(c.context()));
  return q.found.front();
}

struct ServerNames {
  std::optional<std::string> default_source;
  std::optional<std::string> default_sink;
};

// With the loop locked.
std::expected<ServerNames, std::string> server_names(PaConnection& c) {
  struct Query {
    pa_threaded_mainloop* ml = nullptr;
    ServerNames names;
    bool done = false;
  } q;
  q.ml = c.loop();
  pa_operation* op = pa_context_get_server_info(
      c.context(),
      [](pa_context*, const pa_server_info* i, void* ud) {
        auto* q = static_cast<Query*>(ud);
        if (i && i->default_source_name) q->names.default_source = i->default_source_name;
        if (i && i->default_sink_name) q->names.default_sink = i->default_sink_name;
        q->done = true;
        pa_threaded_mainloop_signal(q->ml, 0);
      },
      &q);
  if (!op) return std::unexpected(context_error(c.context()));
  if (!c.wait_operation(op, [&] { return q.done; })) return std::unexpected(timed_out(c));
  return q.names;
}

struct SinkRecord {
  std::optional<std::string> monitor;
  AudioFormat format;
};

// With the loop locked.
std::expected<SinkRecord, std::string> sink_by_name(PaConnection& c, const std::string& sink) {
  struct Query {
    pa_threaded_mainloop* ml = nullptr;
    std::optional<SinkRecord> found;
    bool done = false;
  } q;
  q.ml = c.loop();
  pa_operation* op = pa_context_get_sink_info_by_name(
      c.context(), sink.c_str(),
      [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
        auto* q = static_cast<Query*>(ud);
        if (eol == 0 && i) {
          SinkRecord r;
          if (i->monitor_source_name) r.monitor = i->monitor_source_name;
          r.format = {i->sample_spec.rate, i->sample_spec.channels};
          q->found = std::move(r);
        }
        if (eol != 0) q->done = true;
        pa_threaded_mainloop_signal(q->ml, 0);
      },
      &q);
  if (!op) return std::unexpected(context_error(c.context()));
  if (!c.wait_operation(op, [&] { return q.done; })) return std::unexpected(timed_out(c));
  if (!q.found) return std::unexpected(context_error(c.context()));
  return *q.found;
}

class PaRecordStream final : public AudioRecordStream {
 public:
  PaRecordStream(std::unique_ptr<PaConnection> conn, FramesCallback on_frames,
                 StreamErrorCallback on_error)
      : conn_(std::move(conn)), on_frames_(std::move(on_frames)), on_error_(std::move(on_error)) {}

  ~PaRecordStream() override {
    if (flush_) {
      LoopLock lock(conn_->loop());
      pa_mainloop_api* api = pa_threaded_mainloop_get_api(conn_->loop());
      api->time_free(flush_);
      flush_ = nullptr;
    }
    if (stream_) {
      LoopLock lock(conn_->loop());
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    conn_.reset();  // stops the loop: no callback after this
  }

  std::expected<void, std::string> connect(const SourceRecord& src, AudioFormat format) {
    if (format.sample_rate == 0 || format.sample_rate > PA_RATE_MAX || format.channels == 0 ||
        format.channels > PA_CHANNELS_MAX) {
      return std::unexpected("PulseAudio cannot record " + std::to_string(format.sample_rate) +
                             " Hz with " + std::to_string(format.channels) + " channels");
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, format.sample_rate,
                        static_cast<std::uint8_t>(format.channels)};
    gather_.emplace(format.channels);
    wake_bytes_ = pa_usec_to_bytes(kWakeUsec, &spec);
    // The source's own channel map when the count matches, so that nothing is remixed on
    // the way; otherwise the server's usual layout for that count.
    pa_channel_map map = src.map;
    if (src.format.channels != format.channels || !pa_channel_map_valid(&map))
      pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

    LoopLock lock(conn_->loop());
    stream_ = pa_stream_new(conn_->context(), "Call capture", &spec, &map);
    if (!stream_) return std::unexpected(context_error(conn_->context()));
    pa_stream_set_state_callback(stream_, &PaRecordStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PaRecordStream::on_read, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
    // Corked until start(); no moving to another source when this one goes away, so an
    // unplugged microphone ends the capture with an error instead of recording another.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_START_CORKED |
                                                      PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, src.source.id.c_str(), &attr, flags) < 0)
      return std::unexpected(context_error(conn_->context()));
    pa_stream* s = stream_;
    const bool answered = conn_->wait([s] {
      auto st = pa_stream_get_state(s);
      return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
    });
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
      ready_ = true;
      return {};
    }
    if (!answered) return std::unexpected(timed_out(*conn_));
    return std::unexpected(context_error(conn_->context()));
  }

  std::expected<void, std::string> start() override {
    struct Query {
      pa_threaded_mainloop* ml;
      bool done = false;
      bool ok = false;
    } q{conn_->loop()};
    LoopLock lock(conn_->loop());
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* ud) {
          auto* q = static_cast<Query*>(ud);
          q->ok = success != 0;
          q->done = true;
          pa_threaded_mainloop_signal(q->ml, 0);
        },
        &q);
    if (!op) return std::unexpected(context_error(conn_->context()));
    if (!conn_->wait_operation(op, [&] { return q.done; })) return std::unexpected(timed_out(*conn_));
    if (!q.ok) return std::unexpected(context_error(conn_->context()));
    return {};
  }

 private:
  static void on_state(pa_stream* s, void* ud) {
    auto* self = static_cast<PaRecordStream*>(ud);
    pa_threaded_mainloop_signal(self->conn_->loop(), 0);
    const auto st = pa_stream_get_state(s);
    if (self->ready_ && !self->error_sent_ && (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)) {
      self->error_sent_ = true;
      self->report(context_error(self->conn_->context()));
    }
  }

  // How long after a piece the rest of its wake may still come, and the most a block
  // holds (two of the server's 20 ms periods) should pieces never pause.
  static constexpr pa_usec_t kStragglerUsec = 5 * PA_USEC_PER_MSEC;
  static constexpr pa_usec_t kWakeUsec = 40 * PA_USEC_PER_MSEC;

  // Everything readable now joins the block of this wake. One wake of the server reaches
  // us as a burst of packets, each its own read callback, so the block goes out when the
  // burst is over (nothing more for a few ms), or once it holds two periods.
  static void on_read(pa_stream* s, std::size_t, void* ud) {
    auto* self = static_cast<PaRecordStream*>(ud);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
      if (data) self->gather_->add(data, bytes);  // null data is a hole: nothing recorded
      pa_stream_drop(s);
    }
    if (self->gather_->pending_bytes() >= self->wake_bytes_) return self->flush();
    if (self->gather_->pending_bytes() == 0) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(self->conn_->loop());
    timeval tv{};
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, kStragglerUsec);
    if (self->flush_) {
      api->time_restart(self->flush_, &tv);
    } else {
      self->flush_ = api->time_new(
          api, &tv, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* me) { static_cast<PaRecordStream*>(me)->flush(); },
          self);
      if (!self->flush_) return self->flush();  // no timer: hand over what there is
    }
    self->flush_armed_ = true;
  }

  // On the loop's thread: the block gathered so far goes to the capture.
  void flush() {
    if (flush_armed_ && flush_) pa_threaded_mainloop_get_api(conn_->loop())->time_restart(flush_, nullptr);
    flush_armed_ = false;
    PaRecordStream* self = this;
    self->gather_->deliver([self](std::span<const float> block) {
      try {
        self->on_frames_(block);
      } catch (const std::exception& e) {
        if (!self->error_sent_) {
          self->error_sent_ = true;
          self->report(e.what());
        }
      }
    });
  }

  void report(std::string text) {
    try {
      if (on_error_) on_error_(std::move(text));
    } catch (...) {
      // Nowhere left to tell; the capture's own poll still ends it on stop.
    }
  }

  std::unique_ptr<PaConnection> conn_;
  pa_stream* stream_ = nullptr;
  FramesCallback on_frames_;
  StreamErrorCallback on_error_;
  bool ready_ = false;
  bool error_sent_ = false;
  std::optional<WakeGather> gather_;
  std::size_t wake_bytes_ = 0;
  pa_time_event* flush_ = nullptr;
  bool flush_armed_ = false;
};

class PulseAudioBackend final : public AudioBackend {
 public:
  explicit PulseAudioBackend(std::chrono::milliseconds bound) : bound_(bound) {}

  std::string_view short_name() const override { return "PulseAudio"; }

  std::expected<std::vector<AudioSource>, std::string> list_sources() override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    LoopLock lock((*c)->loop());
    SourceQuery q{(*c)->loop()};
    pa_operation* op = pa_context_get_source_info_list((*c)->context(), on_source_info, &q);
    if (!op) return std::unexpected(context_error((*c)->context()));
    if (!(*c)->wait_operation(op, [&] { return q.done; })) return std::unexpected(timed_out(**c));
    if (q.failed) return std::unexpected(context_error((*c)->context()));
    std::stable_sort(q.found.begin(), q.found.end(),
                     [](const SourceRecord& a, const SourceRecord& b) { return a.index < b.index; });
    std::vector<AudioSource> out;
    out.reserve(q.found.size());
    for (auto& r : q.found) out.push_back(std::move(r.source));
    return out;
  }

  std::expected<std::optional<AudioSource>, std::string> default_input() override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    LoopLock lock((*c)->loop());
    auto names = server_names(**c);
    if (!names) return std::unexpected(names.error());
    if (!names->default_source) return std::optional<AudioSource>();
    auto rec = source_by_name(**c, *names->default_source);
    // A default that is a monitor records what plays, not a microphone.
    if (!rec || rec->source.is_monitor) return std::optional<AudioSource>();
    return std::optional<AudioSource>(rec->source);
  }

  std::expected<AudioSource, std::string> default_output_monitor() override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    LoopLock lock((*c)->loop());
    auto names = server_names(**c);
    if (!names) return std::unexpected(names.error());
    if (!names->default_sink) return std::unexpected("there is no default output");
    auto sink = sink_by_name(**c, *names->default_sink);
    if (!sink) return std::unexpected(sink.error());
    if (!sink->monitor) return std::unexpected("the default output has no monitor source");
    auto rec = source_by_name(**c, *sink->monitor);
    if (!rec) return std::unexpected(rec.error());
    return rec->source;
  }

  std::expected<std::optional<AudioFormat>, std::string> default_output_format() override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    LoopLock lock((*c)->loop());
    auto names = server_names(**c);
    if (!names) return std::unexpected(names.error());
    if (!names->default_sink) return std::optional<AudioFormat>();
    auto sink = sink_by_name(**c, *names->default_sink);
    // A default that names no sink (it went away meanwhile) is no output either.
    if (!sink) return std::optional<AudioFormat>();
    return std::optional<AudioFormat>(sink->format);
  }

  // Short sounds only: the simple API writes everything, then waits until it has played.
  std::expected<void, std::string> play(AudioFormat format, std::span<const float> interleaved) override {
    if (format.sample_rate == 0 || format.sample_rate > PA_RATE_MAX || format.channels == 0 ||
        format.channels > PA_CHANNELS_MAX)
      return std::unexpected("PulseAudio cannot play " + std::to_string(format.sample_rate) + " Hz with " +
                             std::to_string(format.channels) + " channels");
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, format.sample_rate, static_cast<std::uint8_t>(format.channels)};
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "RozevIZ", PA_STREAM_PLAYBACK, nullptr, "Check-in chime", &spec,
                                   nullptr, nullptr, &error);
    if (!out) return std::unexpected(pa_strerror(error));
    std::expected<void, std::string> result;
    if (pa_simple_write(out, interleaved.data(), interleaved.size_bytes(), &error) < 0 ||
        pa_simple_drain(out, &error) < 0)
      result = std::unexpected(pa_strerror(error));
    pa_simple_free(out);
    return result;
  }

  std::expected<AudioFormat, std::string> source_format(const AudioSource& source) override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    LoopLock lock((*c)->loop());
    auto rec = source_by_name(**c, source.id);
    if (!rec) return std::unexpected(rec.error());
    return rec->format;
  }

  std::expected<std::unique_ptr<AudioRecordStream>, std::string> open_record_stream(
      const AudioSource& source, AudioFormat format, FramesCallback on_frames,
      StreamErrorCallback on_error) override {
    auto c = PaConnection::open(bound_);
    if (!c) return std::unexpected(c.error());
    SourceRecord rec;
    {
      LoopLock lock((*c)->loop());
      auto r = source_by_name(**c, source.id);
      if (!r) return std::unexpected(r.error());
      rec = std::move(*r);
    }
    auto stream = std::make_unique<PaRecordStream>(std::move(*c), std::move(on_frames),
                                                   std::move(on_error));
    if (auto ok = stream->connect(rec, format); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<AudioRecordStream>(std::move(stream));
  }

 private:
  std::chrono::milliseconds bound_;
};

}  // namespace

std::shared_ptr<AudioBackend> make_pulse_audio_backend(std::chrono::milliseconds connect_bound) {
  return std::make_shared<PulseAudioBackend>(connect_bound);
}

}  // namespace rozeviz::platform
