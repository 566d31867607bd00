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

  function report(what) {
    return function (e) { console.error(what + ' failed:', e); };
  }

  // Links marked for a new window (or clicked with Ctrl/Shift) open in the system's
  // handler. Registered on the window in the bubble phase, so a page that handles the
  // click itself (and cancels it) keeps it.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var el = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!el) return;
    if (el.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(el.href, document.baseURI); } catch (err) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    api.invoke('plugin:opener|open_url', { url: url.href }).catch(report('open link'));
  });

  // Areas marked with data-shell-drag-region move the frameless window; a double press
  // toggles maximise. Controls inside such an area keep their own clicks.
  var INTERACTIVE = 'button, a, input, select, textarea, [contenteditable=""], [contenteditable="true"], [data-shell-no-drag]';
  window.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest('[data-shell-drag-region]') || e.target.closest(INTERACTIVE)) return;
    if (e.detail === 2) {
      api.invoke('plugin:window|toggle_maximize', {}).catch(report('toggle maximize'));
    } else if (e.detail === 1) {
      api.invoke('plugin:window|start_dragging', {}).catch(report('start dragging'));
    }
  });
})();
