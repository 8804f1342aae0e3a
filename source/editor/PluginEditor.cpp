#include "PluginEditor.h"

#include "AccessibleFader.h"
#include "ControlDescriptions.h"
#include "InterfaceLanguage.h"
#include "ParameterTable.h"
#include "ParameterUpdates.h"
#include "PictureDrawing.h"
#include "ReadoutText.h"

namespace
{
using Editor = MurkwellAudioProcessorEditor;
namespace parameters = murkwell::parameters;

template <typename LookAndFeelType>
std::unique_ptr<juce::Slider> createSlider (Editor& editor, const juce::String& name,
                                            std::unique_ptr<LookAndFeelType>& lookAndFeel)
{
    auto slider = std::make_unique<AccessibleFader>();
    slider->setName (name);
    editor.addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->addListener (&editor);
    slider->setRange (0.0, 1.0, 0.001);
    // 300 px of travel cover the whole range, relative to where the drag starts.
    slider->setMouseDragSensitivity (300);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider->setSliderSnapsToMousePosition (false);
    lookAndFeel = std::make_unique<LookAndFeelType>();
    slider->setLookAndFeel (lookAndFeel.get());
    return std::unique_ptr<juce::Slider> (std::move (slider));
}

template <typename LookAndFeelType>
std::unique_ptr<juce::ToggleButton> createSwitch (Editor& editor, const juce::String& name,
                                                  std::unique_ptr<LookAndFeelType>& lookAndFeel)
{
    auto button = std::make_unique<juce::ToggleButton>();
    button->setName (name);
    editor.addAndMakeVisible (*button);
    // Shows on until the first timer tick reads the parameter.
    button->setToggleState (true, juce::dontSendNotification);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addListener (&editor);
    lookAndFeel = std::make_unique<LookAndFeelType>();
    button->setLookAndFeel (lookAndFeel.get());
    return button;
}

void writeSlider (juce::AudioParameterFloat& parameter, const juce::Slider& slider)
{
    murkwell::setAmount (parameter, murkwell::toFloatSaturating (slider.getValue()));
}

void writeSwitch (juce::AudioParameterBool& parameter, const juce::Button& button)
{
    // The gesture brackets the click even when the host got there first.
    parameter.beginChangeGesture();
    murkwell::setSwitch (parameter, button.getToggleState());
    parameter.endChangeGesture();
}

juce::AudioProcessorParameter* findParameterByName (MurkwellAudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// The value, right-aligned in its box. A text wider than the box ("100 %" in most
// typefaces, Latin or Japanese) is narrowed just enough to fit, never cut short:
// the box cannot grow, as the panel's glass window behind it is only 10 px wider.
// Every text that fits (the framework allows one pixel over) is drawn exactly as a
// plain right-aligned line.
void drawReadout (juce::Graphics& g, double value, juce::Rectangle<float> area)
{
    // Nothing to lay out where nothing would be drawn (as with drawText): JUCE 8's
    // text layout keeps per-thread caches that hold the library in memory.
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    g.setFont (g.getCurrentFont().withHeight (20.0f));
    g.setColour (juce::Colours::whitesmoke);

    juce::GlyphArrangement line;
    line.addLineOfText (g.getCurrentFont(), murkwell::readoutText (value), 0.0f, 0.0f);
    const float width = line.getBoundingBox (0, -1, true).getWidth();

    if (width > area.getWidth() + 1.0f)
        line.stretchRangeOfGlyphs (0, -1, area.getWidth() / width);

    line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                        juce::Justification::centredRight);
    line.draw (g);
}

// The callbacks below may arrive after the editor has gone (a dialog destroyed with
// its editor still reports a result), so they hold a SafePointer, never the editor.
void showAboutBox (Editor& editor, const murkwell::language::AboutTexts& texts)
{
    editor.aboutDialog =
        std::make_unique<juce::AlertWindow> (texts.title, texts.body, juce::MessageBoxIconType::NoIcon, nullptr);
    editor.aboutDialog->addButton (texts.button, 1);

    juce::Component::SafePointer<Editor> safeEditor (&editor);
    editor.aboutDialog->enterModalState (true,
                                         juce::ModalCallbackFunction::create (
                                             [safeEditor] (int result)
                                             {
                                                 if (auto* owner = safeEditor.getComponent())
                                                 {
                                                     if (auto* dialog = owner->aboutDialog.get())
                                                     {
                                                         dialog->exitModalState (result);
                                                         dialog->setVisible (false);
                                                     }
                                                 }
                                             }),
                                         false);
    // Return and Escape work at once.
    editor.aboutDialog->grabKeyboardFocus();
}

void showUpdatePrompt (Editor& editor, const murkwell::language::UpdatePromptTexts& prompt,
                       const murkwell::language::AboutTexts& about)
{
    editor.updateDialog = std::make_unique<juce::AlertWindow> (prompt.title, prompt.message,
                                                               juce::MessageBoxIconType::WarningIcon, nullptr);
    editor.updateDialog->addButton (prompt.openButton, 1);
    editor.updateDialog->addButton (prompt.laterButton, 2);

    juce::Component::SafePointer<Editor> safeEditor (&editor);
    editor.updateDialog->enterModalState (true,
                                          juce::ModalCallbackFunction::create (
                                              [safeEditor, about] (int result)
                                              {
                                                  auto* owner = safeEditor.getComponent();

                                                  if (owner == nullptr)
                                                      return;

                                                  if (auto* dialog = owner->updateDialog.get())
                                                  {
                                                      dialog->exitModalState (result);
                                                      dialog->setVisible (false);
                                                  }

                                                  if (result == 1)
                                                      murkwell::update::openWebsite();
                                                  else
                                                      showAboutBox (*owner, about);
                                              }),
                                          false);
    editor.updateDialog->grabKeyboardFocus();
}
} // namespace

MurkwellAudioProcessorEditor::MurkwellAudioProcessorEditor (MurkwellAudioProcessor& p)
    : AudioProcessorEditor (&p)
    , updateState (std::make_shared<murkwell::update::SharedState>())
    , audioProcessor (p)
    , logoButton (juce::String())
    , notificationButton (juce::String())
    , updateAvailable (updateState->updateAvailable)
    , keyboardFocusMark (*this)
{
    // Before any control exists, so everything drawn with text picks it up.
    murkwell::language::applyDefaultTypeface (murkwell::language::preferredLanguageTag());

    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
    {
        const auto* amount = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        const auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter);

        if (amount != nullptr && amount->paramID == parameters::bottom.id)
            bottomSlider = createSlider (*this, parameter->getName (100), bottomLookAndFeel);

        if (amount != nullptr && amount->paramID == parameters::warm.id)
            warmSlider = createSlider (*this, parameter->getName (100), warmLookAndFeel);

        if (onOff != nullptr && onOff->paramID == parameters::enableBottom.id)
            enableBottomButton = createSwitch (*this, parameter->getName (100), enableBottomLookAndFeel);

        if (onOff != nullptr && onOff->paramID == parameters::enableWarm.id)
            enableWarmButton = createSwitch (*this, parameter->getName (100), enableWarmLookAndFeel);
    }

    jassert (bottomSlider != nullptr && warmSlider != nullptr && enableBottomButton != nullptr &&
             enableWarmButton != nullptr);

    addAndMakeVisible (notificationButton);
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.setToggleState (true, juce::dontSendNotification);
    notificationButton.addListener (this);
    notificationButton.setVisible (false);
    // The image only makes the button call its look-and-feel, which draws the badge.
    const auto badgeImage = murkwell::images::get (murkwell::images::temp4);
    notificationButton.setImages (false, false, false, badgeImage, 1.0f, juce::Colours::transparentBlack, badgeImage,
                                  1.0f, juce::Colours::transparentBlack, badgeImage, 1.0f,
                                  juce::Colours::transparentBlack, 0.0f);

    logoButton.setName ("logo");
    addAndMakeVisible (logoButton);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.addListener (this);

    makeReachableWithoutTheMouse();

    setSize (438, 600);
    startTimer (50);

    murkwell::update::startCheck (updateState);
}

MurkwellAudioProcessorEditor::~MurkwellAudioProcessorEditor()
{
    enableBottomButton->setLookAndFeel (nullptr);
    enableWarmButton->setLookAndFeel (nullptr);
    bottomSlider->setLookAndFeel (nullptr);
    warmSlider->setLookAndFeel (nullptr);
    notificationButton.setLookAndFeel (nullptr);

    aboutDialog.reset();
    updateDialog.reset();
    // Nobody is left for the answer: the request stops, and the check thread, which
    // keeps only its share of updateState, is not waited for.
    murkwell::update::abandonCheck (*updateState);
    // The controls go next, then their look-and-feels.
}

void MurkwellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (juce::Colours::darkgrey);
    g.setOpacity (1.0f);

    murkwell::images::draw (g, murkwell::images::temp1, *this, {});

    const auto savedFont = g.getCurrentFont();
    drawReadout (g, bottomSlider->getValue(), { 105.0f, 490.0f, 50.0f, 10.0f });
    drawReadout (g, warmSlider->getValue(), { 286.0f, 490.0f, 50.0f, 10.0f });
    g.setFont (savedFont);
}

void MurkwellAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    keyboardFocusMark.draw (g);
}

bool MurkwellAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return keyboardFocusMark.handleKey (key);
}

// Names and descriptions for screen readers, and one order for them and for Tab: the
// window's own, top to bottom, Bottom before Warm.
void MurkwellAudioProcessorEditor::makeReachableWithoutTheMouse()
{
    namespace text = murkwell::accessibility;

    setTitle (murkwell::productName);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    const std::pair<juce::Component*, text::ControlText> controls[] = {
        { enableBottomButton.get(), text::bottomSwitch() },
        { bottomSlider.get(), text::bottomFader() },
        { enableWarmButton.get(), text::warmSwitch() },
        { warmSlider.get(), text::warmFader() },
        { &logoButton, text::namePlate() },
        { &notificationButton, text::updateBadge() },
    };

    int order = 0;

    for (const auto& [control, description] : controls)
    {
        text::describe (*control, description);
        control->setExplicitFocusOrder (++order);

        if (dynamic_cast<juce::Button*> (control) != nullptr)
            control->addKeyListener (&spaceKeyPress);
    }
}

void MurkwellAudioProcessorEditor::resized()
{
    enableBottomButton->setBounds (87, 59, 83, 83);
    enableWarmButton->setBounds (268, 59, 83, 83);
    bottomSlider->setBounds (89, 147, 79, 315);
    warmSlider->setBounds (270, 147, 79, 315);
    notificationButton.setBounds (408, 6, 24, 24);
    logoButton.setBounds (99, 518, 240, 58);
}

void MurkwellAudioProcessorEditor::timerCallback()
{
    // No notifications: a value from the host never travels back to it.
    enableBottomButton->setToggleState (murkwell::isOn (*audioProcessor.enableBottom), juce::dontSendNotification);
    enableWarmButton->setToggleState (murkwell::isOn (*audioProcessor.enableWarm), juce::dontSendNotification);
    bottomSlider->setValue (static_cast<double> (audioProcessor.bottom->get()), juce::dontSendNotification);
    warmSlider->setValue (static_cast<double> (audioProcessor.warm->get()), juce::dontSendNotification);

    if (isShowing())
    {
        notificationButton.setVisible (updateAvailable.load());
        repaint();
#if JUCE_WINDOWS
        // JUCE holds a Windows window's repaints until DXGI reports a vertical
        // blank, and some displays (remote sessions, virtual machines, Wine) never
        // report one. Handing over what is pending paints now what the next blank
        // would have painted, so where blanks arrive nothing is painted twice.
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
#endif
    }
}

juce::AudioParameterFloat* MurkwellAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    return dynamic_cast<juce::AudioParameterFloat*> (findParameterByName (audioProcessor, slider->getName()));
}

void MurkwellAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->beginChangeGesture();
}

void MurkwellAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

void MurkwellAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = getParameterForSlider (slider);

    if (parameter == nullptr)
        return;

    if (slider == bottomSlider.get())
        writeSlider (*parameter, *slider);

    if (slider == warmSlider.get())
        writeSlider (*parameter, *slider);
}

void MurkwellAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &notificationButton)
    {
        showAboutDialog();
        return;
    }

    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (findParameterByName (audioProcessor, button->getName()));

    if (parameter == nullptr)
        return;

    if (button == enableBottomButton.get())
        writeSwitch (*parameter, *button);

    if (button == enableWarmButton.get())
        writeSwitch (*parameter, *button);
}

void MurkwellAudioProcessorEditor::showAboutDialog()
{
    const bool japanese = murkwell::language::dialogsInJapanese (murkwell::language::preferredLanguageTag());
    const auto about = murkwell::language::aboutTexts (japanese);

    if (updateAvailable.load())
    {
        // The about box follows only when the user does not take the update.
        showUpdatePrompt (*this, murkwell::language::updatePromptTexts (japanese), about);
        return;
    }

    showAboutBox (*this, about);
}
