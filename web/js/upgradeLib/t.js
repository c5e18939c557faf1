/* The markup of the new home page's upgrade dialogs, built from the texts
 * the header hands over (the page itself carries none): a dialog box with
 * its message line and result grid, the patch dialog's progress too. Every
 * text goes in as text. */

function upgradeNewElement(tag, attributes, text) {
    var el = document.createElement(tag);
    for (var name in attributes || {})
        if (Object.prototype.hasOwnProperty.call(attributes, name)) el.setAttribute(name, attributes[name]);
    if (text) el.textContent = text;
    return el;
}

/* The dialog div of that id (made once, hidden, at the end of the body)
   with the grid table and its message span. */
function upgradeNewDialog(id, titleName, tableId, messageId, withProgress) {
    var box = document.getElementById(id);
    if (box) return box;
    box = upgradeNewElement("div", {id: id, "class": "upgrade_dialog_form", title: upgradeText(titleName)});
    box.style.display = "none";
    if (withProgress) {
        var progress = upgradeNewElement("div", {id: "proc_cnt_div", "class": "upgrade_proc"});
        progress.appendChild(upgradeNewElement("div", {id: "progressbar"}));
        progress.appendChild(upgradeNewElement("span", {id: "msg_desc_span"}));
        var wait = upgradeNewElement("img", {id: "loadgif_bkg", src: "css/images/common/loading.gif", alt: ""});
        wait.style.display = "none";
        progress.appendChild(wait);
        box.appendChild(progress);
    }
    var message = upgradeNewElement("div", {"class": "upgrade_dialog_msg"});
    message.appendChild(upgradeNewElement("span", {id: messageId}));
    box.appendChild(message);
    box.appendChild(upgradeNewElement("table", {id: tableId, "class": "upgrade_grid"}));
    document.body.appendChild(box);
    return box;
}
