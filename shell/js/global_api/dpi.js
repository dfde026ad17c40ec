// Namespace piece "dpi" of the global API: sizes and positions in logical
// (CSS) pixels and in physical (device) pixels, one logical pixel being
// `scaleFactor` physical ones. What the window namespace takes and answers.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const round = Math.round;

  class LogicalSize {
    constructor(width, height) {
      this.unit = 'logical';
      this.width = width;
      this.height = height;
    }
    toLogical() { return new LogicalSize(this.width, this.height); }
    toPhysical(scaleFactor) { return new PhysicalSize(round(this.width * scaleFactor), round(this.height * scaleFactor)); }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.unit = 'physical';
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) { return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor); }
    toPhysical() { return new PhysicalSize(this.width, this.height); }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.unit = 'logical';
      this.x = x;
      this.y = y;
    }
    toLogical() { return new LogicalPosition(this.x, this.y); }
    toPhysical(scaleFactor) { return new PhysicalPosition(round(this.x * scaleFactor), round(this.y * scaleFactor)); }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.unit = 'physical';
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) { return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor); }
    toPhysical() { return new PhysicalPosition(this.x, this.y); }
  }

  for (const type of [LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition]) {
    freeze(type.prototype);
    freeze(type);
  }
  return freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });
})
