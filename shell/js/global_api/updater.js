// Namespace piece "updater" of the global API: check() answers null, or the
// newer release as an Update that downloads, installs and is released. A
// download reports its progress to `progress`: {kind: 'started', totalBytes},
// then {kind: 'progress', bytes} per chunk, then {kind: 'finished'}.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const keys = Object.keys;

  function command(name, args) { return core.invoke('plugin:updater|' + name, args); }

  // Runs `name` for the update `rid`, with `progress` hearing its progress
  // through a channel; every message comes before the answer.
  async function withProgress(name, rid, progress, options) {
    const args = { rid };
    if (options) for (const key of keys(options)) args[key] = options[key];
    if (typeof progress !== 'function') return command(name, args);
    const id = core.callback(progress);
    args.progress = { quarnChannel: id };
    try {
      return await command(name, args);
    } finally {
      core.uncallback(id);
    }
  }

  class Update {
    constructor(found) {
      this.rid = found.rid;
      this.currentVersion = found.currentVersion;
      this.version = found.version;
      this.date = found.date;
      this.notes = found.notes;
      freeze(this);
    }
    download(progress, options) { return withProgress('download', this.rid, progress, options); }
    install() { return command('install', { rid: this.rid }); }
    downloadAndInstall(progress, options) { return withProgress('download_and_install', this.rid, progress, options); }
    close() { return core.invoke('plugin:resources|close', { rid: this.rid }); }
  }
  freeze(Update.prototype);

  // options: timeout (milliseconds), headers (an object of strings).
  async function check(options) {
    const args = {};
    if (options) for (const key of keys(options)) args[key] = options[key];
    const found = await command('check', args);
    return found === null ? null : new Update(found);
  }

  return freeze({ check, Update });
})
