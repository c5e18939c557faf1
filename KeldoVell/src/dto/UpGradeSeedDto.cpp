/*
 * Reads one seed document into an UpGradeSeedDto. Parse walks from the document's root to the
 * first child whose name matches kPackageName, then copies that element's attributes field by
 * field. The description and the signature may be missing; a missing version, zip_name, url, md5
 * or length ends the parse with false. Fields are written as they are read, so a caller may rely
 * on the seed only after true.
 */
#include "KeldoVell/src/dto/UpGradeSeedDto.h"

#include <tinyxml.h>

#include <cstdlib>
#include <exception>

#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kSeedSource[] = "src/dto/UpGradeSeedDto.cpp";
const char kPackageName[] = "upgrade";

// The logged line number is the one in this function whoever calls it, so the text alone tells the
// failures apart.
void Fail(const char* text) {
    Log::Write(Log::kError, kSeedSource, __LINE__, "%s", text);
}

}  // namespace

bool UpGradeSeedDto::Parse(const std::string& text, UpGradeSeedDto& seed) {
    try {
        TiXmlDocument doc;
        if (!XmlLimits::ParseDocument(doc, text, true, "upgrade seed")) {
            Fail("UpGradeSeed: cannnot parse seed xml memory string");
            return false;
        }
        TiXmlElement* root = doc.RootElement();
        if (!root) {
            Fail("UpGradeSeed: cannnot get root in seed xml memory string");
            return false;
        }
        // Any tag: the name selects the element.
        TiXmlElement* element = root->FirstChildElement();
        // The comparison is exact and case-sensitive, and the first match wins. When none matches,
        // the loop ends with element null, which the check below turns into a failure.
        for (; element; element = element->NextSiblingElement()) {
            const char* name = element->Attribute("name");
            if (name && std::string(name) == kPackageName) break;
        }
        if (!element) {
            Log::Write(Log::kError, kSeedSource, __LINE__,
                       "UpGradeSeed: cannot find element 'software' with name '%s' from seed xml memory string",
                       kPackageName);
            return false;
        }
        seed.m_strName = Utf8ToStdString(kPackageName);
        // A missing description is logged but does not fail the parse; m_strDesc then keeps what
        // the caller had in it.
        if (const char* desc = element->Attribute("desc"))
            seed.m_strDesc = Utf8ToStdString(desc);
        else
            Fail("UpGradeSeed: cannnot find attribute 'desc' in seed xml memory string");
        const char* version = element->Attribute("version");
        if (!version) {
            Fail("UpGradeSeed: cannnot find attribute 'version' in seed xml memory string");
            return false;
        }
        seed.m_strVersion = Utf8ToStdString(version);
        // Each row ties an attribute to the field it fills and the text logged when it is absent.
        // The rows run in order and stop at the first gap: without "url", the zip name is already
        // stored while the MD5 field is untouched. An empty value counts as present.
        const struct {
            const char* attribute;
            std::string* value;
            const char* missing;
        } texts[] = {
            {"zip_name", &seed.m_strZipName, "UpGradeSeed: cannnot find attribute 'zip_name' in seed xml memory string"},
            {"url", &seed.m_strUrl, "UpGradeSeed: cannnot find attribute 'url' in seed xml memory string"},
            {"md5", &seed.m_strMd5, "UpGradeSeed: cannnot find attribute 'md5' in seed xml memory string"},
        };
        for (const auto& t : texts) {
            const char* value = element->Attribute(t.attribute);
            if (!value) {
                Fail(t.missing);
                return false;
            }
            *t.value = value;
        }
        const char* length = element->Attribute("length");
        if (!length) {
            Fail("UpGradeSeed: cannnot find attribute 'length' in seed xml memory string");
            return false;
        }
        // A 32-bit count, widened.
        seed.m_nLength = static_cast<int32_t>(std::strtol(length, nullptr, 10));
        const char* signature = element->Attribute("signature");
        // Unlike the attributes above, a missing signature is neither logged nor a failure here;
        // the empty field passes that fact on.
        seed.m_strSignature = signature ? signature : "";
        Log::Write(Log::kInfo, kSeedSource, __LINE__, "UpGradeSeed: parse seed xml memory string successfully");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
