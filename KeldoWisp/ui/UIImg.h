// The control of an "img" element: sized from its picture (the aspect
// ratio kept when only the width or only the height is given) and drawing
// the picture stretched inside its borders. An animated GIF plays through
// the manager's frame changers (UIResGifImgList.h).
#pragma once

#include <string>

#include "ui/UIControl.h"

class UIImg : public UIControl {
public:
    explicit UIImg(UIControl* parent);
    ~UIImg() override;

    // The box from the picture: a width or height not given follows the
    // picture; paddings and borders are added. Without a picture the given
    // sizes are used, and a size given neither way is 0.
    UIRect EstimateSize() override;
    void Paint(gui::Canvas& canvas) override;
    // "src" takes a new picture (relaid out and repainted with invalidate);
    // other names go to the base.
    void SetAttribute(const std::string& name, const std::string& value, bool invalidate) override;
    void ParseAttributes(TiXmlElement* element) override;
    void RegisterGifs() override;

    const std::string& GetSrc() const { return m_src; }
    // The width and height given in pixels, UIStyle::kUnset when not.
    int GivenWidth() const { return m_width; }
    int GivenHeight() const { return m_height; }

private:
    // The picture path: a GIF path leaves the frame changers, a new one
    // joins them.
    void SetSrc(const std::string& src);
    // The picture of the source, or none (an icon key the cache lacks).
    gui::Image* Picture();

    std::string m_src;
    int m_width = UIStyle::kUnset;
    int m_height = UIStyle::kUnset;
};
