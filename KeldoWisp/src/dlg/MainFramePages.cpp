// The list pages of the main window. Stand-ins: the downloading list is
// built from the store; the finished and dustbin pages and the empty-list
// placeholders come later, so those lists keep what the layout holds.
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "ui/UIControl.h"

void MainFrame::FillDownloadingList(bool select) {
    std::vector<DownloadTaskDTO> records = DownloadTaskDao::GetInstance()->CopyTasksByCategory(kCategoryDownloading);
    if (m_taskListDiv) m_taskListDiv->SetInnerHtml(StdString());
    for (DownloadTaskDTO& record : records) AddTask(record.BuildItemHtml(), select);
}

void MainFrame::FillFinishedList() {}

void MainFrame::FillDustbinList() {}

StdString MainFrame::BuildEmptyDownloadingHtml() {
    return StdString();
}

StdString MainFrame::BuildEmptyFinishedHtml() {
    return StdString();
}

StdString MainFrame::BuildEmptyDustbinHtml() {
    return StdString();
}
