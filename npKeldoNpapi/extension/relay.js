// Carries the page objects' calls (page.js, in the page's own world) to
// the background and its answers back. Only messages the page's own window
// posted are taken: a frame of another page cannot pass one on.
(function () {
  "use strict";
  const api = globalThis.browser || globalThis.chrome;
  const TAG = "__keldowisp";
  // Nothing is carried for a sandboxed page (a package's page): its origin
  // is its own, whatever its address.
  if (self.origin !== location.origin) return;

  function reply(id, answer) {
    const message = {};
    message[TAG] = "answer";
    message.id = id;
    message.answer = answer && typeof answer === "object" ? answer : { error: "no answer" };
    window.postMessage(message, "*");
  }

  window.addEventListener("message", (event) => {
    if (event.source !== window) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data[TAG] !== "call" || typeof data.id !== "number") return;
    const id = data.id;
    let sent;
    try {
      sent = Promise.resolve(api.runtime.sendMessage({
        kind: "call",
        object: String(data.object),
        method: String(data.method),
        args: Array.isArray(data.args) ? Array.from(data.args) : [],
      }));
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.then((answer) => reply(id, answer), (error) => reply(id, { error: String((error && error.message) || error) }));
  });
})();
