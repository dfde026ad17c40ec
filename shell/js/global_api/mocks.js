// Namespace piece "mocks" of the global API, for tests of the page: while a
// mock is set, the global API's calls go to the test's handler instead of the
// shell, and the page sees the window labels the test gave. Only calls made
// through window.__QUARN__ are mocked; window.__quarn always reaches the shell.
(function (core) {
  'use strict';
  const mocked = core.mocked;
  return {
    // `handler(cmd, args, options)` answers each call (a value or a promise).
    answerCalls(handler) {
      if (typeof handler !== 'function') throw new TypeError('answerCalls takes a function');
      mocked.invoke = handler;
    },
    // The current window (and its web view) is labelled `current`.
    pretendWindow(current) {
      mocked.windowLabel = String(current);
      mocked.webviewLabel = String(current);
    },
    reset() {
      mocked.invoke = null;
      mocked.windowLabel = null;
      mocked.webviewLabel = null;
    },
  };
})
