// The shell's start script for top-level pages: creates window.__quarn, through
// which a page calls the host's commands by name. The shell calls this function
// with the web view's settings: labels, channel names and the page token.
(function (init) {
  'use strict';
  if (window.__quarn) return;

  // Only the app's own origin gets the token; other pages may call, and are refused.
  const appPage = location.protocol === 'quarn:' && location.host === 'app';
  const token = appPage ? init.token : '';
  const endpoint = init.endpoint;
  const largeCall = init.largeCall;
  const windowLabel = String(init.windowLabel);
  const webviewLabel = String(init.webviewLabel);
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers[init.channel];
  init = null;

  // Taken before any page script runs, so a page cannot swap them underneath us.
  const post = channel ? channel.postMessage.bind(channel) : null;
  const fetchNative = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isView = ArrayBuffer.isView;
  const ArrayBufferType = ArrayBuffer;
  const Uint8ArrayType = Uint8Array;
  const PromiseType = Promise;
  const encodeName = encodeURIComponent;

  // [ok, text]: the answer's JSON or the error text; [true, value, 1]: the value.
  function settle(answer) {
    if (answer[0]) return answer.length > 2 ? answer[1] : parse(answer[1]);
    throw answer[1];
  }

  function transportFailure(e) {
    throw 'IPC transport failed: ' + (e && e.message ? e.message : String(e));
  }

  function viaRequest(cmd, type, body) {
    return fetchNative(endpoint, {
      method: 'POST',
      headers: { 'content-type': type, 'x-quarn-token': token, 'x-quarn-command': encodeName(cmd) },
      body: body,
    }).then((response) => response.text().then((text) => {
      if (response.status === 200) return parse(text);
      throw text;
    }), transportFailure);
  }

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return PromiseType.reject('command name must be a string');
    if (args === undefined) args = {};
    if (args instanceof ArrayBufferType) {
      return viaRequest(cmd, 'application/x-quarn-bytes', new Uint8ArrayType(args));
    }
    if (isView(args)) {
      return viaRequest(cmd, 'application/x-quarn-bytes',
        new Uint8ArrayType(args.buffer, args.byteOffset, args.byteLength));
    }
    let text;
    try {
      text = stringify(args);
    } catch (e) {
      return PromiseType.reject('arguments cannot be sent: ' + String(e));
    }
    if (text === undefined) text = 'null';
    if (text.length > largeCall || !post) return viaRequest(cmd, 'application/x-quarn-json', text);
    return post({ t: token, n: cmd, a: text }).then(settle, transportFailure);
  }

  Object.defineProperty(window, '__quarn', {
    value: Object.freeze({
      invoke: invoke,
      windowLabel: windowLabel,
      webviewLabel: webviewLabel,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
