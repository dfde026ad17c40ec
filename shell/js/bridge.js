// The shell's start script in the page's own world: creates window.__quarn, the
// internal bridge object (its presence marks a page running in the shell),
// through which a page calls the host's commands by name and receives its
// callbacks (events, channel messages), and which records the labels of the
// current window and web view. It holds no secret: every call goes to the
// bridge's isolated script world (bridge_world.js), the only one that can reach
// the host, over a DOM node private to the two. The shell calls this function
// with the web view's settings.
(function (init) {
  'use strict';
  if (window.__quarn) return;

  const windowLabel = String(init.windowLabel);
  const webviewLabel = String(init.webviewLabel);
  const largeString = init.largeString;
  const largeCall = init.largeCall;
  const maxPayload = init.maxPayload;
  const events = init.events;
  init = null;

  // Taken before any page script runs, so later changes to globals and
  // prototypes do not change what the bridge does.
  const apply = Reflect.apply;
  const createObject = Object.create;
  const keys = Object.keys;
  const isArray = Array.isArray;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseType = Promise;
  const CustomEventType = CustomEvent;
  const EventType = Event;
  const ArrayBufferType = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const sliceBuffer = ArrayBuffer.prototype.slice;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const addListener = EventTarget.prototype.addEventListener;
  const removeListener = EventTarget.prototype.removeEventListener;
  const stopImmediately = Event.prototype.stopImmediatePropagation;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const relatedTargetOf = Object.getOwnPropertyDescriptor(MouseEvent.prototype, 'relatedTarget').get;
  const BlobType = Blob;
  const blobSize = Object.getOwnPropertyDescriptor(Blob.prototype, 'size').get;
  const isWellFormed = String.prototype.isWellFormed;
  const toWellFormed = String.prototype.toWellFormed;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const reportError = typeof window.reportError === 'function' ? window.reportError : null;

  // ---- the private node shared with the isolated world ---------------------

  // Event types on the node. A call is one 'quarn:call' event whose detail is
  // "<id>\n<mode>\n<JSON>\n<name>" (JSON has no raw line feed; the name, which
  // may hold anything, comes last); a large call sends its JSON and large
  // strings, or its bytes, as 'quarn:call-value' events first and leaves the
  // JSON field empty. An answer is one 'quarn:answer' event,
  // "<id>\n<kind><text>", or, for a string or bytes given whole, a
  // 'quarn:answer-value' event then "<id>\n<kind>". Both worlds listen on the
  // one node, so each direction has types of its own. Dispatch is synchronous:
  // a run is never interleaved.
  const { callValue: CALL_VALUE, call: CALL, answerValue: ANSWER_VALUE, answer: ANSWER, deliver: DELIVER,
          hello: HELLO, worldReady: WORLD_READY, pageReady: PAGE_READY } = events;

  let port = null;
  const queued = createObject(null);  // events sent before the node arrived
  let queuedCount = 0;

  function send(type, detail) {
    const event = new CustomEventType(type, { __proto__: null, detail: detail });
    if (port) apply(dispatch, port, [event]);
    else queued[queuedCount++] = event;
  }

  // The two worlds' start scripts run in either order: each announces itself on
  // the window, and the isolated world answers the page's announcement with the
  // node as the event's related target. No page script runs before this.
  function onWorldReady(event) {
    const node = apply(relatedTargetOf, event, []);
    if (port || !node) return;
    apply(stopImmediately, event, []);
    apply(removeListener, window, [WORLD_READY, onWorldReady, true]);
    port = node;
    apply(addListener, port, [ANSWER_VALUE, onValue]);
    apply(addListener, port, [ANSWER, onAnswer]);
    apply(addListener, port, [DELIVER, onDeliver]);
    apply(dispatch, port, [new CustomEventType(HELLO)]);
    for (let i = 0; i < queuedCount; i++) {
      apply(dispatch, port, [queued[i]]);
      delete queued[i];
    }
    queuedCount = 0;
  }
  apply(addListener, window, [WORLD_READY, onWorldReady, true]);
  apply(dispatch, window, [new EventType(PAGE_READY)]);

  // ---- answers -------------------------------------------------------------

  // Calls waiting for their answer, by id.
  const waiting = createObject(null);
  let lastId = 0;
  // The value that the next 'quarn:answer' or 'quarn:deliver' refers to.
  let pendingValue;

  function onValue(event) {
    pendingValue = apply(detailOf, event, []);
  }

  // Kinds: 'j' JSON text to parse, 'e' the error text, 's' the string itself,
  // 'b' an ArrayBuffer (the last two given whole, just before).
  function onAnswer(event) {
    const head = apply(detailOf, event, []);
    const value = pendingValue;
    pendingValue = undefined;
    if (typeof head !== 'string') return;
    const cut = apply(indexOf, head, ['\n']);
    const id = apply(slice, head, [0, cut]);
    const kind = head[cut + 1];
    const call = waiting[id];
    if (!call) return;
    delete waiting[id];
    if (kind === 's' || kind === 'b') {
      call.resolve(value);
      return;
    }
    const text = apply(slice, head, [cut + 2]);
    if (kind === 'e') {
      call.reject(text);
      return;
    }
    let result;
    try {
      result = parse(text);
    } catch (e) {
      call.reject('IPC transport failed: the answer was not JSON');
      return;
    }
    call.resolve(result);
  }

  // ---- callbacks: what the host runs in the page ---------------------------

  const callbacks = createObject(null);
  let lastCallback = 0;

  // Registers `fn` for the host to run with a value (an event, a channel
  // message); answers its id. With `once`, it is forgotten after one run.
  function callback(fn, once) {
    if (typeof fn !== 'function') throw new TypeError('a callback must be a function');
    const id = ++lastCallback;
    callbacks[id] = { __proto__: null, fn: fn, once: once === true };
    return id;
  }

  function uncallback(id) {
    delete callbacks[id];
  }

  function onDeliver(event) {
    const id = apply(detailOf, event, []);
    const text = pendingValue;
    pendingValue = undefined;
    const entry = callbacks[id];
    if (!entry) return;
    if (entry.once) delete callbacks[id];
    let value;
    try {
      value = parse(text);
    } catch (e) {
      return;
    }
    try {
      entry.fn(value);
    } catch (e) {
      // One failing callback neither stops the others nor disappears unseen.
      if (reportError) apply(reportError, window, [e]);
    }
  }

  // ---- calls ---------------------------------------------------------------

  function tooLarge(cmd) {
    return 'invalid args for command `' + cmd + '`: the arguments are too large';
  }

  // The UTF-8 size of the framed call: the host's limit counts bytes.
  function utf8Size(framed) {
    let bytes = apply(blobSize, new BlobType([framed.text]), []);
    for (let i = 0; i < framed.count; i++) bytes += apply(blobSize, new BlobType([framed.parts[i]]), []);
    return bytes;
  }

  // The arguments as JSON with every large string taken out: it travels beside
  // the text as itself, spared JSON's escaping both ways. In the text it is
  // "\u0000" + its index; a string of the page's own that begins with U+0000
  // gets one more in front. Answers [text, parts, marked].
  function frame(args) {
    if (flat(args)) {
      const text = stringify(args);
      return { __proto__: null, text: text === undefined ? 'null' : text, parts: null, count: 0, marked: false };
    }
    const parts = createObject(null);
    let count = 0;
    let marked = false;
    const text = stringify(args, function (key, value) {
      if (typeof value !== 'string' || value.length === 0) return value;
      // A string with an unpaired surrogate has no UTF-8 form: it stays in the
      // JSON, escaped, and the host replaces the surrogate.
      if (value.length >= largeString && apply(isWellFormed, value, [])) {
        parts[count] = value;
        return '\u0000' + count++;
      }
      if (value[0] === '\u0000') {
        marked = true;
        return '\u0000' + value;
      }
      return value;
    });
    return { __proto__: null, text: text === undefined ? 'null' : text, parts: parts, count: count, marked: marked };
  }

  // Arguments whose JSON can hold no large or marked string: an object of
  // numbers, booleans, null and short strings. Most calls; plain JSON for them.
  function flat(args) {
    if (args === null || typeof args !== 'object' || isArray(args)) return false;
    const names = keys(args);
    for (let i = 0; i < names.length; i++) {
      const value = args[names[i]];
      if (typeof value === 'string') {
        if (value.length >= largeString || value[0] === '\u0000') return false;
      } else if (value !== null && typeof value === 'object') {
        return false;
      }
    }
    return true;
  }

  function invoke(cmd, args) {
    return new PromiseType(function (resolve, reject) {
      if (typeof cmd !== 'string') {
        reject('command name must be a string');
        return;
      }
      cmd = apply(toWellFormed, cmd, []);
      if (args === undefined) args = {};
      let mode;
      let framed = null;
      let bytes = null;
      try {
        if (args instanceof ArrayBufferType) {
          bytes = apply(sliceBuffer, args, [0]);
        } else if (isView(args)) {
          bytes = apply(sliceBuffer, args.buffer, [args.byteOffset, args.byteOffset + args.byteLength]);
        } else {
          framed = frame(args);
        }
      } catch (e) {
        reject('arguments cannot be sent: ' + String(e));
        return;
      }
      // The host refuses more; checked here so that nothing that large travels.
      if (bytes) {
        if (bytes.byteLength > maxPayload) {
          reject(tooLarge(cmd));
          return;
        }
        mode = 'b';
      } else {
        let units = framed.text.length;
        for (let i = 0; i < framed.count; i++) units += framed.parts[i].length;
        // A unit takes one to three bytes; only a call that may be too large is measured.
        if (units > maxPayload || (units * 3 > maxPayload && utf8Size(framed) > maxPayload)) {
          reject(tooLarge(cmd));
          return;
        }
        mode = framed.count > 0 ? 'f' : framed.marked ? 'm' : 'j';
      }
      const id = '' + ++lastId;
      waiting[id] = { __proto__: null, resolve: resolve, reject: reject };
      if (bytes) {
        send(CALL_VALUE, bytes);
      } else if (mode === 'f' || framed.text.length > largeCall) {
        send(CALL_VALUE, framed.text);
        for (let i = 0; i < framed.count; i++) send(CALL_VALUE, framed.parts[i]);
      } else {
        send(CALL, id + '\n' + mode + '\n' + framed.text + '\n' + cmd);
        return;
      }
      send(CALL, id + '\n' + mode + '\n\n' + cmd);
    });
  }

  const api = {
    invoke: invoke,
    callback: callback,
    uncallback: uncallback,
    windowLabel: windowLabel,
    webviewLabel: webviewLabel,
  };
  defineProperty(window, '__quarn', {
    value: freeze(api),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
