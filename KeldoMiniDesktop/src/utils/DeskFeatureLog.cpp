/*
 * Turns a feature use into one HTTP-style request to the server given to Init, looking up the
 * module name first when the caller has only an item id.
 */
#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"

#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/Properties.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

DeskFeatureLog* DeskFeatureLog::GetInstance() {
    return Singleton<DeskFeatureLog>::GetInstance();
}

// The file is read before the lock is taken, so senders wait only for the swap.
void DeskFeatureLog::Init(const std::string& root, const std::string& host, int port) {
    PropertiesMap modules = LoadProperties(HFile::AppendSlash(root) + "appearance/deskfeaturelog.ini");
    std::lock_guard<std::mutex> g(m_mutex);
    m_mapModules.swap(modules);
    m_strHost = host;
    m_nPort = port;
}

bool DeskFeatureLog::SendEvent(const StdString& module, const StdString& from) {
    std::string host;
    int port = 0;
    {
        // The address is copied out so that the request runs without the lock.
        std::lock_guard<std::mutex> g(m_mutex);
        host = m_strHost;
        port = m_nPort;
    }
    // Encoded as the server decodes its parameters, so that no text of a
    // module or caller can change the request.
    const std::string path = "/postMessage.cgi?message=feature&module=" + SysText(UrlEncode(module)) +
                             "&from=" + SysText(UrlEncode(from));
    SendRequestToHS(host, port, path);
    return true;
}

bool DeskFeatureLog::SendItemEvent(int itemId, const StdString& from) {
    StdString module;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The table is keyed by text, so item 12 is looked up as "12".
        auto it = m_mapModules.find(DecimalText(itemId));
        if (it == m_mapModules.end()) return false;
        module = it->second;
    }
    // Called after the lock is released: SendEvent takes the same mutex, which is not recursive.
    return SendEvent(module, from);
}
