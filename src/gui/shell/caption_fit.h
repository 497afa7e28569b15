#pragma once

// Labels tall enough for the ink of Polish capitals: the acute of Ó, the dot
// of Ż and the ogonek of Ą reach beyond the font's ascent and descent, so a
// label only as tall as its line cuts them off (small captions in capitals
// on the statistic cards most of all).

#include <QString>

class QFont;
class QLabel;

namespace vantorelle::caption_fit {

// The letters whose ink a caption must always have room for.
QString tallest_letters();

// The height of one line of `text` in `font` with room for the ink of the
// tallest Polish letters above and below it, the text centred in it.
int ink_line_height(const QFont& font, const QString& text = QString());

// Keeps `label`'s minimum height at its ink line height plus its padding,
// measured again whenever its font or style sheet changes.
void keep_accents(QLabel* label);

} // namespace vantorelle::caption_fit
