#include "StateBlock.h"

#include "ParameterTable.h"

#include <cmath>
#include <cstring>

// Reading a saved block needs nothing but juce_core, so it can be fuzzed alone.
namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. JUCE's
// own check lets overlong forms through, and its string routines then disagree
// about their length.
bool isStrictUtf8 (const unsigned char* s, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length;
        unsigned codePoint;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, codePoint = lead & 0x07u;
        else
            return false;

        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10ffff)) ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

constexpr juce::uint32 magic = 0x21324356; // "VC2!" little-endian

// The text of a block, or nothing when the envelope is unusable.
juce::String textOf (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    // Cut at the end of the data, or earlier at a zero byte.
    const auto* text = bytes + 8;
    auto span = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    if (const void* zero = std::memchr (text, 0, span))
        span = static_cast<size_t> (static_cast<const char*> (zero) - text);

    // Malformed UTF-8 cannot be well-formed XML; checking first also keeps JUCE's
    // decoder from reading or writing past the text.
    if (span == 0 || ! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), span))
        return {};

    return juce::String::fromUTF8 (text, static_cast<int> (span));
}
// Whether p (at an '&') starts a complete entity or character reference.
bool isReference (juce::CharPointer_UTF8 p)
{
    ++p;
    int length = 0;
    if (*p == '#')
    {
        ++p;
        const bool hex = *p == 'x';
        if (hex)
            ++p;
        for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
            ++length;
    }
    else
    {
        for (; juce::CharacterFunctions::isLetterOrDigit (*p) || *p == '_' || *p == '-' || *p == '.'; ++p)
            ++length;
    }
    return length > 0 && length <= 8 && *p == ';'; // no code point needs more digits
}

// Murkwell's own blocks hold one element. JUCE's reader recurses once per level of
// nesting, so a deep enough document would overflow the stack of whatever thread
// the host restores on; anything deeper than this is refused before it runs.
constexpr int maxNesting = 8;

// A quick well-formedness check of the markup ahead of the real parser, which
// can loop forever on some malformed input (a '<' inside a tag, a text ending in
// a bare '&'). Rejects nesting deeper than maxNesting, a '<' inside a tag or an attribute value, an '&' that does
// not start a reference, and any tag, comment, CDATA section or processing
// instruction left open, processing instructions inside elements, control
// characters, and elements that are not closed in order.
bool markupIsWellFormed (const juce::String& text)
{
    auto p = text.getCharPointer();
    juce::StringArray open;
    auto skipPast = [&p] (const char* terminator)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (at < 0)
            return false;
        p += at + static_cast<int> (std::strlen (terminator));
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p == '&' && ! isReference (p))
            return false;
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') // not allowed in XML text
            return false;
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            p += 4;
            if (! skipPast ("-->"))
                return false;
            continue;
        }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            p += 9;
            if (! skipPast ("]]>"))
                return false;
            continue;
        }
        if (p[1] == '?')
        {
            if (! open.isEmpty()) // the reader cannot step over one inside an element
                return false;
            p += 2;
            if (! skipPast ("?>"))
                return false;
            continue;
        }

        // A tag: no '<' inside, quotes closed, and start and end tags balanced.
        const auto tagStart = p + 1;
        juce::juce_wchar quote = 0;
        juce::juce_wchar previous = 0;
        for (++p;; ++p)
        {
            const auto c = *p;
            if (c == 0 || c == '<' || (c == '&' && ! isReference (p)))
                return false;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            previous = c;
        }

        const juce::String tag (tagStart, p);
        ++p;
        if (tag.startsWithChar ('!'))
            continue; // a declaration such as DOCTYPE
        const auto name = tag.trimCharactersAtStart ("/")
                              .upToFirstOccurrenceOf (" ", false, false)
                              .upToFirstOccurrenceOf ("\t", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false)
                              .upToFirstOccurrenceOf ("\r", false, false)
                              .trimCharactersAtEnd ("/");
        if (name.isEmpty())
            return false;
        if (tag.startsWithChar ('/'))
        {
            if (open.isEmpty() || open[open.size() - 1] != name)
                return false;
            open.remove (open.size() - 1);
        }
        else if (previous != '/')
        {
            if (open.size() == maxNesting)
                return false;
            open.add (name);
        }
    }
    return open.isEmpty();
}
// JUCE's number reading, with absurdly long exponents cut to five digits first
// (the reader would overflow an int on them); such numbers still read as
// infinity or zero.
double readNumberAsJuceDoes (const juce::String& text)
{
    const int e = text.indexOfAnyOf ("eE");
    if (e < 0)
        return text.getDoubleValue();

    int digits = e + 1;
    if (digits < text.length() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    while (digits < text.length() && text[digits] == '0')
        ++digits;
    int end = digits;
    while (end < text.length() && juce::CharacterFunctions::isDigit (text[end]))
        ++end;
    if (end - digits <= 5)
        return text.getDoubleValue();
    return (text.substring (0, digits) + "99999").getDoubleValue();
}

// A number read from a block: infinity reaches the parameters as the end of their
// range, and "nan" reads as 0, like any other text that is not a number.
double readNumber (const juce::String& text)
{
    const double value = readNumberAsJuceDoes (text);
    return std::isnan (value) ? 0.0 : value;
}
} // namespace

std::optional<StateBlock::Settings> StateBlock::parse (const void* data, int sizeInBytes)
{
    const auto text = textOf (data, sizeInBytes);
    if (text.isEmpty() || ! markupIsWellFormed (text))
        return std::nullopt;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement (false);
    namespace parameters = murkwell::parameters;
    if (root == nullptr || ! root->hasTagName (parameters::stateRootTag))
        return std::nullopt;

    // Exact, case-sensitive attribute names; values read the way JUCE reads
    // numbers (text that does not start with one reads as 0).
    auto numberOf = [&root] (const char* name) -> std::optional<double>
    {
        if (! root->hasAttribute (name))
            return std::nullopt;
        return readNumber (root->getStringAttribute (name));
    };

    return Settings{ numberOf (parameters::enableBottom.id), numberOf (parameters::enableWarm.id),
                     numberOf (parameters::bottom.id), numberOf (parameters::warm.id) };
}
