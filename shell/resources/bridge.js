// Defines window.__SHELL__ before any page script runs: command calls, events and the
// version, carried over the web channel object "shell" of this view.
(function () {
  'use strict';
  if (window.__SHELL__ || typeof qt === 'undefined' || !qt.webChannelTransport) return;

  var VERSION = '@VERSION@';
  var nextId = 1;
  var pending = new Map();
  var listeners = new Map();
  var nextListenerId = 1;

  var channelReady = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var shell = channel.objects.shell;
      shell.reply.connect(function (id, ok, json) {
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        var value;
        try { value = JSON.parse(json); } catch (e) { value = json; }
        if (ok) call.resolve(value); else call.reject(value);
      });
      shell.shellEvent.connect(function (name, payloadJson, source) {
        var set = listeners.get(name);
        if (!set) return;
        var payload = null;
        try { payload = JSON.parse(payloadJson); } catch (e) { payload = null; }
        set.forEach(function (handler) {
          try {
            handler({ event: name, payload: payload, source: source });
          } catch (e) {
            console.error('event handler failed:', e);
          }
        });
      });
      resolve(shell);
    });
  });

  function toJson(value) {
    return JSON.stringify(value === undefined ? null : value);
  }

  var api = {
    version: VERSION,
    invoke: function (command, args) {
      var argsJson = toJson(args === undefined ? {} : args);
      return channelReady.then(function (shell) {
        return new Promise(function (resolve, reject) {
          var id = nextId++;
          pending.set(id, { resolve: resolve, reject: reject });
          shell.invoke(id, String(command), argsJson);
        });
      });
    },
    emit: function (event, payload) {
      var payloadJson = toJson(payload);
      return channelReady.then(function (shell) { shell.emitEvent(String(event), payloadJson); });
    },
    listen: function (event, handler) {
      var name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Map());
      var id = nextListenerId++;
      listeners.get(name).set(id, handler);
      return channelReady.then(function () {
        return function unlisten() {
          var set = listeners.get(name);
          if (set) set.delete(id);
        };
      });
    },
    getVersion: function () { return Promise.resolve(VERSION); }
  };
  Object.freeze(api);
  Object.defineProperty(window, '__SHELL__', { value: api, writable: false, configurable: false, enumerable: false });
})();
