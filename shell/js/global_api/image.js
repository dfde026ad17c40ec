// Namespace piece "image" of the global API: images the shell holds for the
// page as handles, which menus and tray icons take as icons. `Image.new` takes
// RGBA pixels with their width and height, `Image.fromBytes` the bytes of an
// image file (PNG, JPEG, GIF, BMP, ICO, TIFF), `Image.fromPath` a file within
// the file-system scope; `rgba()` gives the pixels as a Uint8Array, `size()`
// {width, height}; `close()` lets the shell forget the image.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const from = Array.from;
  const isView = ArrayBuffer.isView;
  const Uint8ArrayType = Uint8Array;
  const ArrayBufferType = ArrayBuffer;

  class Image {
    constructor(rid) {
      this.rid = rid;
    }

    static async new(rgba, width, height) {
      const pixels = rgba instanceof ArrayBufferType ? new Uint8ArrayType(rgba) : rgba;
      return new Image(await core.invoke('plugin:image|new', { rgba: from(pixels), width, height }));
    }
    static async fromBytes(bytes) {
      // The file's bytes go as the call's whole payload.
      let payload = bytes;
      if (!(bytes instanceof ArrayBufferType) && !isView(bytes)) payload = new Uint8ArrayType(bytes);
      return new Image(await core.invoke('plugin:image|from_bytes', payload));
    }
    static async fromPath(path) { return new Image(await core.invoke('plugin:image|from_path', { path })); }

    async rgba() { return new Uint8ArrayType(await core.invoke('plugin:image|rgba', { rid: this.rid })); }
    size() { return core.invoke('plugin:image|size', { rid: this.rid }); }
    close() { return core.invoke('plugin:resources|close', { rid: this.rid }); }
  }

  // The handle number of an icon given as an Image, a handle number or the
  // bytes of an image file; null for none.
  async function iconHandle(icon) {
    if (icon === null || icon === undefined) return null;
    if (icon instanceof Image) return icon.rid;
    if (typeof icon === 'number') return icon;
    return (await Image.fromBytes(icon)).rid;
  }

  freeze(Image.prototype);
  freeze(Image);
  return freeze({ Image, iconHandle });
})
