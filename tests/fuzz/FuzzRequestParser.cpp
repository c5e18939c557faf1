// libFuzzer target for the server's request reading: a head, a request
// built on it (form body or upload steps), a follow-up head on the same
// connection, and a reply head from the parsed values. The first input byte
// picks the block size, whether the peer closes at the end and whether an
// upload is saved or rejected.
#include <cstddef>
#include <cstdint>
#include <string>

#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "support/MemoryReader.h"
#include "utils/HSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    MemoryReader reader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), 1 + (mode & 0x3F) * 97,
                        (mode & 0x40) != 0);
    for (int n = 0; n < 2; ++n) {
        StdString head;
        std::string body;
        HSocket::RecvHead(reader, head, body, n == 0);
        if (head.IsEmpty()) break;
        HttpServletRequest request(head, body.data(), static_cast<int>(body.size()), reader, StdString(u"127.0.0.1"),
                                   80);
        if (request.GetErrorStatus() != 0) break;
        request.GetQueryString();
        request.GetBrowserType();
        request.GetBrowserName();
        request.GetHost();
        if (request.IsMultipart()) {
            request.GetUploadFileName();
            if (mode & 0x80)
                request.SaveFileStream("/dev/null");
            else
                request.RejectFileStream();
        }
        HttpServletResponse response;
        for (const auto& h : request.GetHeaders()) response.AddHeader(h.first, h.second);
        for (const auto& p : request.GetParameters()) {
            response.GetCookies()[p.first] = p.second;
            response.GetRedirectParamNames().push_back(p.first);
        }
        response.Write(request.GetPath());
        response.EncodeBody();
        response.BuildHeader();
        response.SendRedirect(request.GetRequestURI());
        response.BuildRedirectHeader();
    }
    return 0;
}
