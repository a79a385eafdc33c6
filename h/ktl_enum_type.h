#pragma once
// KTL_ENUM_TYPE<E>: the template library's polymorphic wrapper of one enumeration value.
class KTL_ENUM_BASE {
public:
    virtual ~KTL_ENUM_BASE() = default;
};

template <class E>
class KTL_ENUM_TYPE : public KTL_ENUM_BASE {
public:
    constexpr KTL_ENUM_TYPE() = default;
    constexpr explicit KTL_ENUM_TYPE(E value) : m_value(value) {}
    constexpr E value() const { return m_value; }

private:
    E m_value{};
};
