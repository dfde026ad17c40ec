// The command bridge's half in a script world of its own, in the top-level
// document only. The page's scripts cannot reach this world: its globals and
// prototypes are its own, and the host's message channel and the page token
// exist only here. It takes calls from window.__quarn (bridge.js) over a DOM
// node private to the two worlds, sends them to the host, and hands back the
// answers and the host's callbacks the same way. The shell calls this function
// with the web view's settings.
(function (init) {
  'use strict';
  // Only a document of the app's own origin gets the token; others may call,
  // and are refused.
  const appPage = location.protocol === 'quarn:' && location.host === 'app';
  const token = appPage ? init.token : '';
  const callEndpoint = init.callEndpoint;
  const answerEndpoint = init.answerEndpoint;
  const channel = window.webkit.messageHandlers[init.channel];
  const callbackChannel = window.webkit.messageHandlers[init.callbackChannel];
  const events = init.events;
  init = null;

  // Event types shared with bridge.js, named by the shell.
  const { callValue: CALL_VALUE, call: CALL, answerValue: ANSWER_VALUE, answer: ANSWER, deliver: DELIVER,
          hello: HELLO, worldReady: WORLD_READY, pageReady: PAGE_READY } = events;

  const JSON_TYPE = 'application/x-quarn-json';
  const FRAMED_TYPE = 'application/x-quarn-framed';
  const BYTES_TYPE = 'application/x-quarn-bytes';

  // A detached node: nothing in the document leads to it.
  const port = document.createElement('span');

  function announce() {
    window.dispatchEvent(new MouseEvent(WORLD_READY, { relatedTarget: port }));
  }
  window.addEventListener(PAGE_READY, announce, true);
  port.addEventListener(HELLO, () => window.removeEventListener(PAGE_READY, announce, true));

  function give(type, value, detail) {
    port.dispatchEvent(new CustomEvent(ANSWER_VALUE, { detail: value }));
    port.dispatchEvent(new CustomEvent(type, { detail: detail }));
  }

  // Kinds: 'j' JSON text, 'e' the error text (both in the event's own text),
  // 's' a string and 'b' an ArrayBuffer, given whole just before.
  function answer(id, kind, value) {
    if (kind === 's' || kind === 'b') give(ANSWER, value, id + '\n' + kind);
    else port.dispatchEvent(new CustomEvent(ANSWER, { detail: id + '\n' + kind + value }));
  }

  function transportFailure(id, e) {
    answer(id, 'e', 'IPC transport failed: ' + (e && e.message ? e.message : String(e)));
  }

  // Large string answers the host handed over before its reply, by call id.
  const handedOver = new Map();

  // The reply is one string, its kind then its text: '0' the error text, '1'
  // JSON, '2' nothing (the string was handed over), '3' bytes in base64, '4'
  // the ticket under which the bytes wait at the answer endpoint. A text
  // answer is an array holding the string itself.
  function settle(id, reply) {
    if (Array.isArray(reply) && typeof reply[0] === 'string') return answer(id, 's', reply[0]);
    const kind = typeof reply === 'string' ? reply[0] : '';
    if (kind === '0') return answer(id, 'e', reply.slice(1));
    if (kind === '1') return answer(id, 'j', reply.slice(1));
    const text = typeof reply === 'string' ? reply.slice(1) : '';
    if (kind === '2' && handedOver.has(id)) {
      const value = handedOver.get(id);
      handedOver.delete(id);
      return answer(id, 's', value);
    }
    if (kind === '3') return answer(id, 'b', Uint8Array.fromBase64(text).buffer);
    if (kind === '4') {
      return fetch(answerEndpoint + '?' + text, { cache: 'no-store' })
        .then((response) => {
          if (response.status !== 200) throw new Error('the answer was lost');
          return response.arrayBuffer();
        })
        .then((bytes) => answer(id, 'b', bytes), (e) => transportFailure(id, e));
    }
    handedOver.delete(id);
    transportFailure(id, 'the answer was lost');
  }

  // The page's own "<id>\n<mode>\n<JSON>\n<name>" behind the token.
  function viaMessage(id, call) {
    channel.postMessage(token + '\n' + call).then(
      (reply) => settle(id, reply),
      (e) => transportFailure(id, e));
  }

  function viaRequest(id, name, type, body) {
    fetch(callEndpoint, {
      method: 'POST',
      cache: 'no-store',
      headers: { 'content-type': type, 'x-quarn-token': token, 'x-quarn-command': encodeURIComponent(name) },
      body: body,
    }).then((response) => {
      const answerKind = response.status === 200 ? response.headers.get('x-quarn-answer') : null;
      if (answerKind === 'bytes') return response.arrayBuffer().then((bytes) => answer(id, 'b', bytes));
      if (answerKind === 'text') return response.text().then((text) => answer(id, 's', text));
      return response.text().then((text) => answer(id, response.status === 200 ? 'j' : 'e', text));
    }).catch((e) => transportFailure(id, e));
  }

  // A call with large strings: one body, "<units of text> <units of each
  // part>...\n", the text, then the parts back to back (lengths in UTF-16 units).
  function viaFramedRequest(id, name, text, parts) {
    let head = '' + text.length;
    for (const part of parts) head += ' ' + part.length;
    viaRequest(id, name, FRAMED_TYPE, head + '\n' + text + parts.join(''));
  }

  // The values of the call being assembled: its JSON and large strings, or its bytes.
  let values = [];
  port.addEventListener(CALL_VALUE, (event) => values.push(event.detail));

  // The call: "<id>\n<mode>\n<JSON>\n<name>", mode 'j' plain JSON, 'm' JSON
  // with marked strings, 'f' JSON and large strings, 'b' bytes; the JSON field
  // is empty when the values came before.
  port.addEventListener(CALL, (event) => {
    const taken = values;
    values = [];
    const call = event.detail;
    if (typeof call !== 'string') return;
    const first = call.indexOf('\n');
    if (first < 1) return;  // no id: no call to answer
    const id = call.slice(0, first);
    const mode = call[first + 1];
    const jsonAt = first + 3;
    const jsonEnd = call.indexOf('\n', jsonAt);
    if (call[first + 2] !== '\n' || jsonEnd < 0) return transportFailure(id, 'malformed call');
    const name = call.slice(jsonEnd + 1);
    if (taken.length === 0) {
      if ((mode === 'j' || mode === 'm') && jsonEnd > jsonAt) return viaMessage(id, call);
    } else if (mode === 'b') {
      if (taken.length === 1 && taken[0] instanceof ArrayBuffer) {
        return viaRequest(id, name, BYTES_TYPE, new Uint8Array(taken[0]));
      }
    } else if (jsonEnd === jsonAt && taken.every((v) => typeof v === 'string')) {
      const text = taken[0];
      const parts = taken.slice(1);
      if (mode === 'f' || mode === 'm') return viaFramedRequest(id, name, text, parts);
      if (mode === 'j' && parts.length === 0) return viaRequest(id, name, JSON_TYPE, text);
    }
    transportFailure(id, 'malformed call');
  });

  // Callbacks for the page: "<id>\n<JSON>\n" for each, in order.
  function deliver(batch) {
    let at = 0;
    while (at < batch.length) {
      const idEnd = batch.indexOf('\n', at);
      const end = batch.indexOf('\n', idEnd + 1);
      if (idEnd < 0 || end < 0) return false;
      give(DELIVER, batch.slice(idEnd + 1, end), batch.slice(at, idEnd));
      at = end + 1;
    }
    return true;
  }

  // A standing request the host answers with the next batch of callbacks; it
  // is asked again at once. Null means refused: the page asks no more.
  function requestCallbacks() {
    callbackChannel.postMessage(token).then((batch) => {
      if (typeof batch !== 'string') return;
      requestCallbacks();
      deliver(batch);
    }, () => {});
  }

  // For the host, which runs code in this world alone.
  Object.defineProperty(window, '__quarnWorld', {
    value: Object.freeze({
      // A large string answer, handed over as itself just before the reply.
      take(id, value) {
        handedOver.set(String(id), value);
        return true;
      },
      // Callbacks, when no request was standing.
      deliver: deliver,
    }),
  });

  announce();
  if (appPage) requestCallbacks();
})
