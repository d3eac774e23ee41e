#pragma once

// The inside of an agent page's chart: the texts it needs (kind 192) and,
// once the desktop measured them, the marks and text places (kind 193). Both
// come from one layout step, so the text indices of the marks always match
// the texts. Geometry is designed on a canvas 306 units wide and scaled by
// the chart scale.
//
// Pure functions of the questions' places; any thread.

#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/chart_menu_questions.h"

namespace tavrin::drawing_wire::page_chart {

// A chart value as its text: a whole number as an integer, any other with
// one decimal, rounded.
[[nodiscard]] std::string value_text(double value);

// The texts of the chart, or none when the plot cannot be laid out (a width
// that is not a finite positive number, a value that is not finite).
[[nodiscard]] std::vector<PageChartText> texts(const PageChartPlot& plot, double width);

// The size and marks of the chart, given the measured size of each text;
// none when the plot cannot be laid out or the sizes do not fit its texts.
[[nodiscard]] std::optional<PageChartFrames> frames(const PageChartPlot& plot, double width,
                                                    const std::vector<FaceSize>& sizes);

}  // namespace tavrin::drawing_wire::page_chart
