function n(){return"欢迎回来，开始今天的写作吧"}export{n as greeting};
//# sourceMappingURL=greeting-H4vN8tYe.js.map
