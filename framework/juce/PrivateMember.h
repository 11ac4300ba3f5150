#pragma once

namespace kestrune
{
/**
    A private data member of a JUCE class that JUCE gives no other way to reach, named through an
    explicit instantiation (where access is not checked): a JUCE that renames or retypes the
    member fails to compile. A tag type stands for the member:

        struct Attributes : PrivateMember<Attributes> {};
        template struct PrivateMember<Attributes>::Of<&juce::XmlElement::attributes>;

        auto& list = element.*memberPointer (Attributes{});
*/
template <typename Tag>
struct PrivateMember
{
    // Found through the tag; defined by the one instantiation of Of that names the member.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-template-friend"
    friend constexpr auto memberPointer (Tag) noexcept;
#pragma GCC diagnostic pop

    template <auto member>
    struct Of
    {
        friend constexpr auto memberPointer (Tag) noexcept { return member; }
    };
};
} // namespace kestrune
