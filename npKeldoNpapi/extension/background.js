// The extension's background: it carries the page objects' calls to the
// host program (npKeldoNpapi, a native messaging host) and owns the
// context-menu entry of links and images.
"use strict";

const api = globalThis.browser || globalThis.chrome;
const HOST = "keldo.npkeldonpapi";
const MENU_ID = "keldowisp-download";
const MENU_CONTEXTS = ["link", "image"];
// The registration writes the entry's title into menu.json.
const DEFAULT_MENU_TITLE = "Download with Keldo Vell";

function callHost(request) {
  return Promise.resolve(api.runtime.sendNativeMessage(HOST, request)).then(
    (answer) => (answer && typeof answer === "object" ? answer : { error: "no answer from the host" }),
    (error) => ({ error: String((error && error.message) || error) }));
}

// The page's origin as the browser tells it; a page cannot change it. A
// sandboxed page's is "null", which the host refuses.
function originOf(sender) {
  if (typeof sender.origin === "string" && sender.origin) return sender.origin;
  try {
    return new URL(sender.url).origin;
  } catch (e) {
    return "";
  }
}

function fromOwnPage(sender) {
  return typeof sender.url === "string" && sender.url.startsWith(api.runtime.getURL(""));
}

function menuTitle() {
  return fetch(api.runtime.getURL("menu.json"))
    .then((reply) => reply.json())
    .then((config) => (config && typeof config.title === "string" && config.title ? config.title : DEFAULT_MENU_TITLE))
    .catch(() => DEFAULT_MENU_TITLE);
}

// Made anew whenever the background starts: the entries of an earlier
// start are removed first.
const menuReady = menuTitle().then((title) =>
  Promise.resolve(api.contextMenus.removeAll()).then(() => new Promise((resolve) => {
    api.contextMenus.create({ id: MENU_ID, title: title, contexts: MENU_CONTEXTS }, () => {
      void api.runtime.lastError;
      resolve([{ id: MENU_ID, title: title, contexts: MENU_CONTEXTS }]);
    });
  })));

// One request of the single-request form the assistant reads:
// {'key':'value',...}, each value escaped twice.
function menuRequestText(info, tab) {
  const fields = [
    ["url", info.linkUrl || info.srcUrl || ""],
    ["title", info.linkText || info.selectionText || ""],
    ["frompage", info.pageUrl || (tab && tab.url) || ""],
    ["isneedconf", "true"],
  ];
  return "{" + fields.map(([key, value]) => "'" + key + "':'" + escape(escape(String(value))) + "'").join(",") + "}";
}

function handOverMenuClick(info, tab) {
  return callHost({ menu: true, object: "npKeldoNpapi", method: "ClickLanunchExe", args: [menuRequestText(info, tab)] });
}

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_ID) handOverMenuClick(info, tab);
});

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== api.runtime.id || !message || typeof message !== "object") return false;
  let answer;
  if (fromOwnPage(sender) && message.hook === "menus") {
    answer = menuReady;
  } else if (fromOwnPage(sender) && message.hook === "click" && message.info && typeof message.info === "object") {
    answer = handOverMenuClick(Object.assign({}, message.info, { menuItemId: MENU_ID }), null);
  } else if (message.kind === "call" && sender.tab) {
    // Only what a page call is made of, and the origin the browser gives.
    answer = callHost({
      object: String(message.object),
      method: String(message.method),
      args: Array.isArray(message.args) ? message.args : [],
      origin: originOf(sender),
    });
  } else {
    return false;
  }
  answer.then(sendResponse, (error) => sendResponse({ error: String((error && error.message) || error) }));
  return true;
});
