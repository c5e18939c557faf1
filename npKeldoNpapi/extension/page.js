// The page objects KeldoActive and npKeldoNpapi, in the page's own world
// of the pages that may hand downloads over (the manifest's match list).
// Each method returns a promise of its result; the calls go to relay.js
// and from there to the background and the host program.
(function () {
  "use strict";
  // A sandboxed page (a package's page) has an origin of its own, whatever
  // its address: it gets nothing.
  if (self.origin !== location.origin) return;
  if (Object.prototype.hasOwnProperty.call(window, "npKeldoNpapi")) return;
  const TAG = "__keldowisp";
  const PLUGIN_TYPE = "application/keldovell-plugin";
  const pending = new Map();
  let nextId = 1;

  window.addEventListener("message", (event) => {
    if (event.source !== window) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data[TAG] !== "answer" || !pending.has(data.id)) return;
    const call = pending.get(data.id);
    pending.delete(data.id);
    const answer = data.answer;
    if (answer && typeof answer === "object" && "result" in answer) {
      call.resolve(answer.result === null ? undefined : answer.result);
    } else {
      call.reject(new Error(answer && answer.error ? String(answer.error) : "no answer"));
    }
  });

  function call(object, method, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const message = {};
      message[TAG] = "call";
      message.id = id;
      message.object = object;
      message.method = method;
      message.args = Array.from(args);
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        window.postMessage(message, "*");
      } catch (error) {
        // An argument that cannot be copied.
        pending.delete(id);
        reject(error);
      }
    });
  }

  function method(object, name) {
    return function () {
      return call(object, name, arguments);
    };
  }

  // A name the object does not know is still called, and the host's error
  // rejects the call, as the plug-ins' objects failed a call of an unknown
  // method.
  function dispatching(target, object) {
    return new Proxy(target, {
      get(t, name, receiver) {
        if (typeof name === "symbol" || name in t || name === "then") return Reflect.get(t, name, receiver);
        return method(object, name);
      },
    });
  }

  const ACTIVE_METHODS = ["ConcatString", "LaunchDownLoadExe", "ClickLanunchExe", "OnKeldoWispSetShowForBrowser",
    "ClickLanunchExeForBatch", "GetVersion"];
  const NPAPI_METHODS = ["ClickLanunchExe", "ClickLanunchExeForBatch", "GetVersion"];

  const active = {};
  for (const name of ACTIVE_METHODS) active[name] = method("KeldoActive", name);

  // jsCallbackFun takes an object (a function counts) and keeps the first;
  // it cannot be read back and is never called.
  function callbackSetter() {
    let kept = null;
    return function (value) {
      if (kept === null && value !== null && (typeof value === "object" || typeof value === "function")) kept = value;
    };
  }

  // npKeldoNpapi is also callable itself.
  const npapi = function () {
    return call("npKeldoNpapi", "", arguments);
  };
  for (const name of NPAPI_METHODS) npapi[name] = method("npKeldoNpapi", name);
  Object.defineProperty(npapi, "jsCallbackFun", { set: callbackSetter(), enumerable: true });

  Object.defineProperty(window, "KeldoActive", { value: dispatching(Object.freeze(active), "KeldoActive"),
    enumerable: true, configurable: true });
  Object.defineProperty(window, "npKeldoNpapi", { value: dispatching(Object.freeze(npapi), "npKeldoNpapi"),
    enumerable: true, configurable: true });

  // The same methods on every embed of the plug-in's type, each embed with
  // its own jsCallbackFun.
  const setters = new WeakMap();
  const embedProto = HTMLEmbedElement.prototype;
  function isPlugin(element) {
    return String(element.getAttribute("type") || "").toLowerCase() === PLUGIN_TYPE;
  }
  for (const name of NPAPI_METHODS) {
    const fn = method("npKeldoNpapi", name);
    Object.defineProperty(embedProto, name, {
      get() {
        return isPlugin(this) ? fn : undefined;
      },
      configurable: true,
    });
  }
  Object.defineProperty(embedProto, "jsCallbackFun", {
    set(value) {
      if (!isPlugin(this)) {
        Object.defineProperty(this, "jsCallbackFun", { value: value, writable: true, configurable: true, enumerable: true });
        return;
      }
      if (!setters.has(this)) setters.set(this, callbackSetter());
      setters.get(this)(value);
    },
    configurable: true,
  });
})();
