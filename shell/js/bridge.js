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
  const largeString = init.largeString;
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
  const apply = Reflect.apply;
  const isWellFormed = String.prototype.isWellFormed;
  const createObject = Object.create;
  const slice = String.prototype.slice;

  // Message calls waiting for their reply, by id. A large string answer is put
  // here (boxed) by take() just before the reply that announces it.
  const waiting = createObject(null);
  let lastId = 0;

  function take(key, id, value) {
    if (token === '' || key !== token || !(id in waiting)) return false;
    waiting[id] = { value: value };
    return true;
  }

  // The answer is its kind, then its text: '1' JSON, '0' the error text, '2'
  // nothing, the value was handed over by take().
  function settle(id, answer) {
    const aside = waiting[id];
    delete waiting[id];
    const kind = typeof answer === 'string' ? answer[0] : '';
    if (kind === '1') return parse(apply(slice, answer, [1]));
    if (kind === '0') throw apply(slice, answer, [1]);
    if (kind === '2' && aside) return aside.value;
    throw 'IPC transport failed: the answer was lost';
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

  // One string, "token\nid\narguments\nname": the JSON holds no raw line feed
  // and the name, which may, comes last. With marked strings but no parts:
  // [that string, []].
  function viaMessage(cmd, text, parts) {
    const id = ++lastId;
    waiting[id] = undefined;
    const head = token + '\n' + id + '\n' + text + '\n' + cmd;
    return post(parts ? [head, parts] : head).then((answer) => settle(id, answer), (e) => {
      delete waiting[id];
      transportFailure(e);
    });
  }

  // A call with large strings: one body, "<units of text> <units of each
  // part>...\n", the text, then the parts back to back (lengths in UTF-16 units).
  function viaFramedRequest(cmd, text, parts) {
    let head = '' + text.length;
    for (let i = 0; i < parts.length; i++) head += ' ' + parts[i].length;
    let body = head + '\n' + text;
    for (let i = 0; i < parts.length; i++) body += parts[i];
    return viaRequest(cmd, 'application/x-quarn-framed', body);
  }

  // The arguments as JSON with every large string taken out: it travels beside
  // the text as itself, spared JSON's escaping both ways. In the text it is
  // "\u0000" + its index; a string of the page's own that begins with U+0000
  // gets one more in front. Answers [text, parts], parts null when nothing was
  // taken out or marked (the text is then the arguments' plain JSON).
  function frame(args) {
    let parts = null;
    let marked = false;
    const text = stringify(args, function (key, value) {
      if (typeof value !== 'string' || value.length === 0) return value;
      // Unpaired surrogates have no UTF-8 form: such a string stays in the JSON.
      if (value.length >= largeString && isWellFormed && apply(isWellFormed, value, [])) {
        if (!parts) parts = [];
        parts[parts.length] = value;
        return '\u0000' + (parts.length - 1);
      }
      if (value[0] === '\u0000') {
        marked = true;
        return '\u0000' + value;
      }
      return value;
    });
    return [text, parts || (marked ? [] : null)];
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
    let framed;
    try {
      framed = post ? frame(args) : [stringify(args), null];
    } catch (e) {
      return PromiseType.reject('arguments cannot be sent: ' + String(e));
    }
    const text = framed[0] === undefined ? 'null' : framed[0];
    if (framed[1] && framed[1].length > 0) return viaFramedRequest(cmd, text, framed[1]);
    if (framed[1]) return viaMessage(cmd, text, framed[1]);
    if (text.length > largeCall || !post) return viaRequest(cmd, 'application/x-quarn-json', text);
    return viaMessage(cmd, text, null);
  }

  const api = { invoke: invoke, windowLabel: windowLabel, webviewLabel: webviewLabel };
  // For the host only: a script that does not hold the token cannot use it.
  Object.defineProperty(api, 'take', { value: take, enumerable: false });
  Object.defineProperty(window, '__quarn', {
    value: Object.freeze(api),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
