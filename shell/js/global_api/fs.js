// Namespace piece "fs" of the global API: whole files, folders and file
// handles through the file-system plug-in. Paths are absolute, or relative to
// the base folder `options.baseFolder` names (the path namespace's BaseFolder);
// the scope of the permission sets decides which paths a page may touch.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const keys = Object.keys;
  const stringify = JSON.stringify;
  const Uint8ArrayType = Uint8Array;
  const ArrayBufferType = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const encoder = new TextEncoder();
  const encode = (text) => encoder.encode(text);

  function command(name, args) { return core.invoke('plugin:fs|' + name, args); }

  function copyOf(options) {
    const copy = {};
    if (options) for (const key of keys(options)) copy[key] = options[key];
    return copy;
  }

  function bytesOf(data) {
    if (data instanceof Uint8ArrayType) return data;
    if (data instanceof ArrayBufferType) return new Uint8ArrayType(data);
    if (isView(data)) return new Uint8ArrayType(data.buffer, data.byteOffset, data.byteLength);
    if (data && typeof data.length === 'number') return Uint8ArrayType.from(data);
    throw new TypeError('file data must be bytes: a Uint8Array, an ArrayBuffer or a list of numbers');
  }

  // A bytes payload: the call's JSON arguments, one line feed, then the bytes.
  function withBytes(name, args, data) {
    const bytes = bytesOf(data);
    const head = encode(stringify(args) + '\n');
    const payload = new Uint8ArrayType(head.length + bytes.length);
    payload.set(head, 0);
    payload.set(bytes, head.length);
    return command(name, payload);
  }

  // An open file: write() answers the bytes written; close() releases it.
  class FileHandle {
    constructor(rid) {
      this.rid = rid;
      freeze(this);
    }
    write(data) { return withBytes('write', { rid: this.rid }, data); }
    close() { return core.invoke('plugin:resources|close', { rid: this.rid }); }
  }
  freeze(FileHandle.prototype);

  const fromPath = (name) => (path, options) => command(name, { path, options: copyOf(options) });

  const api = {
    FileHandle,
    exists: fromPath('exists'),
    readTextFile: fromPath('read_text_file'),
    readDir: fromPath('read_dir'),
    mkdir: fromPath('mkdir'),
    remove: fromPath('remove'),
    writeTextFile: (path, data, options) => command('write_text_file', { path, data, options: copyOf(options) }),
    writeFile: (path, data, options) => withBytes('write_file', { path, options: copyOf(options) }, data),
    // create: a new, empty file to write; open: as the options say (read when none).
    create: (path, options) => fromPath('create')(path, options).then((rid) => new FileHandle(rid)),
    open: (path, options) => fromPath('open')(path, options).then((rid) => new FileHandle(rid)),
  };
  // The numbers `baseFolder` takes, as the path namespace names them.
  if (core.ns && core.ns.path) api.BaseFolder = core.ns.path.BaseFolder;
  return freeze(api);
})
