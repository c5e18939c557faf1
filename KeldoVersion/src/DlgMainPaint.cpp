// The update window's painting: the pictures, the title, the progress bar,
// the error page's buttons, the hint (or the reason and suggestion) and
// the round border, painted whole into the window's back buffer.
#include <algorithm>
#include <cmath>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "platform/gui/Font.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/Paint.h"

namespace {

// The face the update window's texts ask for.
constexpr char16_t kFaceName[] = u"微软雅黑";

constexpr gui::Color kTitleColor = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kButtonTextColor = gui::MakeArgb(255, 1, 117, 189);
constexpr gui::Color kPercentColor = gui::MakeArgb(255, 253, 162, 3);
constexpr gui::Color kHintColor = gui::MakeArgb(255, 51, 51, 51);
constexpr gui::Color kReasonColor = gui::MakeArgb(255, 181, 0, 6);
constexpr gui::Color kBorderColor = 0xFF0175BA;

gui::RectF ImageRect(const gui::Image& image, float x, float y) {
    return gui::RectF(x, y, static_cast<float>(image.Width()), static_cast<float>(image.Height()));
}

}  // namespace

void DlgMain::InitFonts() {
    const StdString face = gui::IsFontFaceAvailable(kFaceName) ? StdString(kFaceName) : gui::GetDefaultSansFace();
    m_pFont12 = gui::CreateFontFromStyle(face, 12, 0);
    m_pFont13 = gui::CreateFontFromStyle(face, 13, 0);
    m_pFont14 = gui::CreateFontFromStyle(face, 14, 0);
    m_fmtCenter = gui::TextFormat{gui::TextAlign::kCenter, gui::TextAlign::kCenter, true, true};
    m_fmtNear = gui::TextFormat{gui::TextAlign::kNear, gui::TextAlign::kCenter, true, true};
    m_fmtWrap = gui::TextFormat{gui::TextAlign::kNear, gui::TextAlign::kNear, false, false};
    // The line height of the hint's font: where a wrapped hint and the
    // reason go.
    m_nHintFontHeight = m_pFont12 ? static_cast<int>(gui::MeasuringCanvas().MeasureText(u"A", *m_pFont12).height) : 0;
}

void DlgMain::OnPaint() {
    const gui::WindowHandle hwnd = m_hWnd.load();
    gui::PaintStruct paint;
    gui::Canvas* canvas = gui::BeginPaint(hwnd, &paint);
    if (!canvas) return;
    Paint(*canvas);
    gui::EndPaint(hwnd, &paint);
}

void DlgMain::Paint(gui::Canvas& canvas) const {
    GlobalFun* global = GlobalFun::GetInstance();
    const bool error = GetState() == kStateError;
    // 1.
    if (m_pImgBackground) canvas.DrawImage(*m_pImgBackground, 0, 0);
    if (m_pImgBanner) canvas.DrawImage(*m_pImgBanner, 0, 39);
    // 2. The close button is hot on the error page, where it acts.
    const gui::Image* close = (error ? m_pImgCloseHot : m_pImgClose).get();
    if (close) canvas.DrawImage(*close, gui::RectF(m_rcClose));
    // 3.
    if (m_pFont14)
        canvas.DrawText(global->GetText(u"upgrade.main.dlg.title"), *m_pFont14, kTitleColor, gui::RectF(m_rcTitle),
                        m_fmtNear);
    // 4.
    DrawProgress(canvas, GetShownPercent());
    // 5.
    if (error) {
        struct Button {
            const gui::Rect& rect;
            const gui::Image* picture;
            bool hover;
            const char16_t* key;
        };
        const Button buttons[] = {{m_rcCancel, m_pImgCancel.get(), m_bCancelHover, u"upgrade.error.dlg.btn.cancel"},
                                  {m_rcRetry, m_pImgRetry.get(), m_bRetryHover, u"upgrade.error.dlg.btn.ok"}};
        for (const Button& b : buttons) {
            const gui::Image* picture = b.hover && m_pImgButtonHot ? m_pImgButtonHot.get() : b.picture;
            if (!picture) continue;
            const gui::RectF rect = ImageRect(*picture, static_cast<float>(b.rect.left), static_cast<float>(b.rect.top));
            canvas.DrawImage(*picture, rect);
            if (m_pFont12) canvas.DrawText(global->GetText(b.key), *m_pFont12, kButtonTextColor, rect, m_fmtCenter);
        }
    }
    // 6.
    DrawHint(canvas);
    // 7.
    DrawBorder(canvas);
}

void DlgMain::DrawProgress(gui::Canvas& canvas, int percent) const {
    if (!m_pImgBarHead || !m_pImgBarFill || !m_pImgBarTrack) return;
    const int p = std::clamp(percent, 0, 100);
    const gui::Rect& bar = m_rcProgress;
    canvas.DrawImage(*m_pImgBarFill, gui::RectF(bar));
    const int headW = m_pImgBarHead->Width();
    const int headX = bar.left + 2 + (bar.Width() - headW - 4) * p / 100;
    canvas.DrawImage(*m_pImgBarHead, static_cast<float>(headX), static_cast<float>(bar.top));
    const int emptyX = p == 0 ? headX : headX + headW;
    const int emptyW = bar.left + bar.Width() - 3 - emptyX;
    if (emptyW > 0)
        canvas.DrawImage(*m_pImgBarTrack, gui::RectF(static_cast<float>(emptyX), static_cast<float>(bar.top),
                                                     static_cast<float>(emptyW), static_cast<float>(bar.Height())));
    if (m_pFont13) {
        StdString text;
        text.Format(u"%d%%", p);
        canvas.DrawText(text, *m_pFont13, kPercentColor, gui::RectF(bar), m_fmtCenter);
    }
}

void DlgMain::DrawHint(gui::Canvas& canvas) const {
    if (!m_pFont12) return;
    GlobalFun* global = GlobalFun::GetInstance();
    const bool error = GetState() == kStateError;
    StdString text;
    if (error) {
        text = global->GetText(u"upgrade.error.dlg.suggestion");
        text.Append(global->GetErrorSuggestion());
    } else {
        text = global->GetText(GetState() == kStateBackup ? u"upgrade.backup.dlg.hint.des" : u"upgrade.update.dlg.hint.des");
    }
    const gui::RectF band(m_rcHint);
    const float fh = static_cast<float>(m_nHintFontHeight);
    // A text fits when its one line is not wider than the band (a text of
    // several lines would be cut to the band's one).
    const gui::SizeF size = canvas.MeasureText(text, *m_pFont12);
    const bool fits = size.width <= band.width && size.height < 1.5f * fh;
    // Otherwise it wraps from one line above the band. A text of more than
    // two lines (the files an update could not copy) grows upward instead,
    // so that it ends at the band, above the bar.
    float top = band.y;
    if (!fits) {
        const float height = canvas.MeasureText(text, *m_pFont12, band.width).height;
        const int lines = fh > 0 ? std::max(1, static_cast<int>(std::lround(height / fh))) : 1;
        top = lines <= 2 ? band.y - fh
                         : std::max(static_cast<float>(m_rcDrag.bottom), band.Bottom() - static_cast<float>(lines) * fh);
    }
    if (error) DrawReason(canvas, global->GetText(u"upgrade.error.dlg.reason") + global->GetErrorReason(), top);
    if (fits) {
        canvas.DrawText(text, *m_pFont12, kHintColor, band, m_fmtNear);
        return;
    }
    const gui::RectF wrapped(band.x, top, band.width, static_cast<float>(m_szWindow.cy / 2 + 36));
    canvas.DrawText(text, *m_pFont12, kHintColor, wrapped, m_fmtWrap);
}

void DlgMain::DrawReason(gui::Canvas& canvas, const StdString& text, float suggestionTop) const {
    if (!m_pFont12) return;
    const gui::RectF band(m_rcHint);
    const float fh = static_cast<float>(m_nHintFontHeight);
    const bool wide = canvas.MeasureText(text, *m_pFont12).width > band.width;
    // One line above the band, two when it is cut; always above the
    // suggestion's first line.
    const float y = std::min(band.y - (wide ? 2 * fh : fh), suggestionTop - fh);
    canvas.DrawText(text, *m_pFont12, kReasonColor, gui::RectF(band.x, y, band.width, band.height), m_fmtNear);
}

void DlgMain::DrawBorder(gui::Canvas& canvas) const {
    const int w = m_szWindow.cx;
    const int h = m_szWindow.cy;
    if (w < 2 || h < 2) return;
    const float rw = static_cast<float>((w - 2) * 2 / 100);
    const float rh = static_cast<float>((h - 2) * 2 / 100);
    const float right = static_cast<float>(w - 2);
    const float bottom = static_cast<float>(h - 2);
    gui::GraphicsPath path;
    path.AddArc(right - rw, 0, rw, rh, 270, 90);
    path.AddArc(right - rw, bottom - rh, rw, rh, 0, 90);
    path.AddArc(0, bottom - rh, rw, rh, 90, 90);
    path.AddArc(0, 0, rw, rh, 180, 90);
    path.CloseFigure();
    canvas.DrawPath(path, 1, kBorderColor);
}
