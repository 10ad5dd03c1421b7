/*
 * Shows a title and four progress lines, scaled and placed as one block to suit the pane. build
 * has to run first: it loads the fonts and creates the labels, and without them the update methods
 * change nothing. Each change of text or size then ends in fitToPane, which recomputes one common
 * scale from the widest line and the pane's height and moves all labels.
 */
#include "LoadingScreen.h"

#include "AppData.h"
#include "GUILabel.h"
#include "GameCore.h"
#include "GameFont.h"
#include "Log.h"

#include <algorithm>

using Vantorel::Color;
using Vantorel::GUILabel;
using Vantorel::Log;
using Vantorel::Str;
using Vantorel::Vector3D;

namespace {
// The share of the pane's width the loading text may take at most.
constexpr float paneShare = 0.9f;
} // namespace

namespace brantel::graph {

LoadingScreen::LoadingScreen(float zoom, float autoscale) : GUIGraph(zoom, autoscale) {}

void LoadingScreen::build(float windowWidth, float windowHeight)
{
    if (Vantorel::GameCore* core = Vantorel::GameCore::current()) {
        const Str file = brantel::resolveResourcePath("data/FontMaps/arial");
        titleFont = core->loadFont(file, 64, false, false, false);
        stepFont = core->loadFont(file, 32, false, false, false);
    }
    // The size is set before any label exists because the label positions below read width() and
    // height(); fitToPane returns early at this point, as there is no title yet.
    setSize(windowWidth, windowHeight);
    if (!titleFont || !stepFont) {
        Log::error("loadingScreen: fonts missing\n");
        return;
    }
    title = new GUILabel();
    title->setFont(titleFont);
    title->setText("Loading...");
    title->setTextScale(titleScale);
    const float textWidth = titleFont->textWidth("Loading...");
    title->setSize(textWidth * titleScale + 40, titleFont->lineHeight() * titleScale);
    Log::infof("loadingScreen %f %f\n", double(width()), double(height()));
    title->setPosition(Vector3D((width() - textWidth * titleScale) * 0.5f, height() * 0.4f, 10));
    title->setBorderWidth(0);
    title->setColor(Color(0, 0, 0, 0));
    title->setTextColor(Color(1, 1, 1, 1));
    title->setTextOffset(Vector3D(20, -titleFont->descender() * titleScale, 0));
    title->update();
    addChild(title);
    for (const char* text : {"Loading commits: 1523 / 80000", "Processing branches...", "Rendering graph...",
                             "Updating Index..."})
        addStep(text);
    countLabel = steps[0];
    // Besides setting the first counter text, this call runs the first effective fitToPane, which
    // replaces the provisional positions given to the title and steps.
    updateCommitCount(1523, 80000);
}

void LoadingScreen::fitToPane(float w, float h)
{
    if (!titleFont || !title)
        return;
    const float unit = baseScale > 0 ? baseScale : 1.0f;
    const float inv = 1.0f / unit;
    // The widest line at full size, in the screen's units; each label draws its text 20 in.
    float widest = titleFont->textWidth(title->text()) * titleScale;
    float stepLine = 0;
    for (GUILabel* label : steps) {
        widest = std::max(widest, label->font()->textWidth(label->text()));
        stepLine = std::max(stepLine, label->font()->lineHeight());
    }
    const float titleLine = titleFont->lineHeight() * titleScale;
    // Shrink, never grow, until the lines fit across the pane, the title stays below its top
    // and the last step above its bottom (the steps hang 4.125 step lines under 0.375 x h).
    fit = 1.0f;
    // The inset of 20 is not scaled, so it comes off the available width first. With unit 1 and a
    // widest line of 500, a pane of 400 gives (360 - 20) / 500 = 0.68, while one of 800 gives 1.4
    // and leaves fit at 1. A pane narrower than the inset gives 0, not a negative scale.
    if (widest > 0)
        fit = std::min(fit, std::max(0.0f, paneShare * w * inv - 20) / widest);
    if (titleLine > 0)
        fit = std::min(fit, 0.45f * h * inv / titleLine);
    if (stepLine > 0)
        fit = std::min(fit, 0.325f * h * inv / (4.125f * stepLine));
    fit = std::max(fit, 0.0f);

    title->setTextScale(titleScale * fit);
    title->setSize(titleFont->textWidth(title->text()) * titleScale * fit + 40, titleLine * fit);
    title->setTextOffset(Vector3D(20, -titleFont->descender() * titleScale * fit, 0));
    // Centres the inset plus the widest line; all labels share this left edge. With w 800, unit 1,
    // widest 500 and fit 1 it is 400 - 260 = 140, so the widest text runs from 160 to 660.
    titleX = (w * 0.5f - (widest * fit + 20) * unit * 0.5f) * inv;
    title->setPosition(Vector3D(titleX, h * 0.5f * inv, 10));
    for (size_t i = 0; i < steps.size(); ++i) {
        GUILabel& label = *steps[i];
        const float lh = label.font()->lineHeight() * fit * unit;
        label.setTextScale(fit);
        label.setTextOffset(Vector3D(20, -label.font()->descender() * fit, 0));
        label.setSize(label.font()->textWidth(label.text()) * fit + 40, label.font()->lineHeight() * fit);
        // For h 800 and lh 40 at unit 1, the first step lies at 400 - 85 = 315 and each further
        // one 60 lower, the last at 135.
        label.setPosition(
            Vector3D(titleX, (h * 0.5f - 1.5f * float(i) * lh - 0.25f * (h * 0.5f - 1.5f * lh)) * inv, 10));
    }
}

// Needs stepFont, which build checks beforehand. The list index picks the colour and is the step
// number that updateStep and stepText take.
void LoadingScreen::addStep(const Str& text)
{
    static const Color colours[4] = {Color(0.597f, 0.967f, 0.389f, 1), Color(0.937f, 0.447f, 0.05f, 0.75f),
                                     Color(0.392f, 0.584f, 0.929f, 1), Color(1, 1, 1, 0.75f)};
    const int i = int(steps.size());
    auto* label = new GUILabel();
    label->setFont(stepFont);
    label->setText(text);
    const float textWidth = stepFont->textWidth(text);
    const float lineHeight = stepFont->lineHeight();
    label->setSize(textWidth + 40, lineHeight);
    label->setPosition(Vector3D(width() * 0.5f - textWidth, lineHeight * float(i) * 1.25f + height() * 0.5f, 10));
    label->setBorderWidth(0);
    label->setColor(Color(0, 0, 0, 0));
    label->setTextColor(colours[i % 4]);
    label->setTextOffset(Vector3D(20, -stepFont->descender(), 0));
    label->update();
    addChild(label);
    steps.push_back(label);
}

void LoadingScreen::updateCommitCount(int count, int total)
{
    if (!countLabel)
        return;
    Str text;
    text.format("Loading commits: %d / %d", count, total);
    countLabel->setText(text);
    fitToPane(width(), height());
}

// With stepDone the given text is ignored and the mark is added to the line already shown.
// Otherwise an empty text keeps the old one. A step out of range is ignored.
void LoadingScreen::updateStep(int step, const Str& text, bool stepDone)
{
    if (step < 0 || step >= int(steps.size()))
        return;
    GUILabel& label = *steps[size_t(step)];
    if (stepDone) {
        label.setText(label.text() + " [OK]");
        label.setTextColor(Color(0.597f, 0.967f, 0.389f, 1));
    } else if (!text.isEmpty()) {
        label.setText(text);
    }
    // A longer or shorter line can change the widest one, and with it the scale and left edge of
    // all labels.
    fitToPane(width(), height());
}

Str LoadingScreen::stepText(int step) const
{
    if (step < 0 || step >= int(steps.size()))
        return Str("");
    return steps[size_t(step)]->text();
}

void LoadingScreen::setSize(float w, float h)
{
    Log::infof("Set size %f %f\n", double(w), double(h));
    // The new size is passed along because width() and height() are updated only by the base call
    // that follows.
    fitToPane(w, h);
    GUIGraph::setSize(w, h);
}

} // namespace brantel::graph
