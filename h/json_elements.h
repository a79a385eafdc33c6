/*
 * Holds a JSON document as a tree of values and hands each value to a visitor by its kind. A call
 * to Element::accept picks the alternative held in the variant, whose Visitable base then calls
 * the matching visit overload. Containers own their children by value, so copying an Element
 * copies its whole subtree. Accepting an array or object visits that container alone; a visitor
 * reaches the children by calling accept on them itself.
 */
#pragma once
// JSON values as a tree: null, boolean, number (double), string (bytes), array (elements in
// sequence order) and object (named members in insertion order). Every value accepts a
// ConstVisitor and calls the visit operation of its own kind.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class Null;
class Boolean;
class String;
class Number;
class Object;
class Array;

class ConstVisitor {
public:
    virtual ~ConstVisitor() = default;
    virtual void visit(const Null& value) = 0;
    virtual void visit(const Boolean& value) = 0;
    virtual void visit(const String& value) = 0;
    virtual void visit(const Number& value) = 0;
    virtual void visit(const Object& value) = 0;
    virtual void visit(const Array& value) = 0;
};

// Gives a value kind its accept operation.
template <typename KIND>
class Visitable {
public:
    // The cast is valid only because each kind derives from Visitable of itself; the static type
    // then selects the visit overload.
    void accept(ConstVisitor& visitor) const { visitor.visit(static_cast<const KIND&>(*this)); }
};

class Null : public Visitable<Null> {};

class Boolean : public Visitable<Boolean> {
public:
    explicit Boolean(bool value = false) : m_value(value) {}
    bool value() const { return m_value; }
private:
    bool m_value;
};

class Number : public Visitable<Number> {
public:
    explicit Number(double value = 0) : m_value(value) {}
    double value() const { return m_value; }
private:
    double m_value;
};

class String : public Visitable<String> {
public:
    explicit String(std::string value = {}) : m_value(std::move(value)) {}
    const std::string& value() const { return m_value; }
private:
    std::string m_value;
};

// Array and Object store vectors of Element while Element stores both by value, so the cycle needs
// this declaration first.
class Element;

class Array : public Visitable<Array> {
public:
    void push_back(Element element);
    const std::vector<Element>& elements() const { return m_elements; }
    bool empty() const { return m_elements.empty(); }
    size_t size() const { return m_elements.size(); }
private:
    std::vector<Element> m_elements;
};

class Object : public Visitable<Object> {
public:
    struct Member;
    // Appends a member; members keep their insertion order.
    void insert(std::string name, Element element);
    // A later insert may reallocate the vector and invalidate references into it.
    const std::vector<Member>& members() const { return m_members; }
    bool empty() const { return m_members.empty(); }
    size_t size() const { return m_members.size(); }
private:
    std::vector<Member> m_members;
};

// Any one value.
class Element {
public:
    Element() = default;
    // These constructors are implicit, so a kind can go straight to push_back or insert; a bare
    // bool or double must be wrapped first.
    Element(Null value) : m_value(value) {}
    Element(Boolean value) : m_value(value) {}
    Element(Number value) : m_value(value) {}
    Element(String value) : m_value(std::move(value)) {}
    Element(Array value) : m_value(std::move(value)) {}
    Element(Object value) : m_value(std::move(value)) {}
    void accept(ConstVisitor& visitor) const {
        std::visit([&visitor](const auto& value) { value.accept(visitor); }, m_value);
    }
private:
    // Null stays first because a default-constructed Element holds the first alternative.
    std::variant<Null, Boolean, Number, String, Array, Object> m_value;
};

struct Object::Member {
    std::string name;
    Element element;
};

inline void Array::push_back(Element element) { m_elements.push_back(std::move(element)); }
// Names are not compared: inserting "a" twice leaves two members and size() 2.
inline void Object::insert(std::string name, Element element) {
    m_members.push_back(Member{std::move(name), std::move(element)});
}

}  // namespace json
