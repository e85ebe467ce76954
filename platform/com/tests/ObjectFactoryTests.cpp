/*
 * Tests com::ObjectFactory and the CreateObject helpers. Factories are registered under an
 * identifier and looked up case-insensitively, with no trimming. For every failure (unknown
 * identifier, a factory that throws, returns null or raises its own VB error, or an object of the
 * wrong type), Create and CreateObject give null. CreateOrRaise and CreateObjectOrRaise raise a
 * vb::ErrObject with number 429 instead. Tests that use the process-wide Instance() unregister
 * what they added, so later tests see none of it.
 */
#include "platform/com/ObjectFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/runtime/Vb.h"

namespace {

struct IShape {
  virtual ~IShape() = default;
  virtual int Sides() const = 0;
};

struct Square : com::Object, IShape {
  int Sides() const override { return 4; }
};

struct Plain : com::Object {};

// A deliverable's registration function, as each library provides one.
void RegisterShapes(com::ObjectFactory& factory) {
  factory.RegisterClass<Square>("Shapes.Square");
  // A factory that throws a plain exception; the case table expects this to surface as error 429,
  // not as the runtime_error.
  factory.Register("Shapes.Broken", []() -> com::ObjectPtr { throw std::runtime_error("no"); });
  factory.Register("Shapes.Nothing", [] { return com::ObjectPtr(); });
  // Raises a different VB error inside the factory; the expectations still require 429 with the
  // identifier as Source.
  factory.Register("Shapes.VbError", []() -> com::ObjectPtr { vb::Raise(vb::kOutOfMemory); });
}

TEST(ObjectFactory, CreatesByIdentifierWhateverTheCase) {
  com::ObjectFactory factory;
  com::Registration registration = RegisterShapes;
  registration(factory);
  // Each case pairs an identifier with whether creation should succeed; "Shapes.Square " fails
  // because the trailing space is not ignored.
  struct Case {
    const char* progId;
    bool created;
  } cases[] = {
      {"Shapes.Square", true},  {"shapes.square", true}, {"SHAPES.SQUARE", true},
      {"Shapes.Circle", false}, {"", false},             {"Shapes.Square ", false},
      {"Shapes.Broken", false}, {"Shapes.Nothing", false}, {"Shapes.VbError", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progId);
    EXPECT_EQ(factory.Create(c.progId) != nullptr, c.created);
    if (c.created) {
      EXPECT_NO_THROW(factory.CreateOrRaise(c.progId));
    } else {
      try {
        factory.CreateOrRaise(c.progId);
        ADD_FAILURE() << "no error raised";
      } catch (const vb::ErrObject& e) {
        // Error 429 is the number whose description is checked on the next line.
        EXPECT_EQ(e.Number, 429);
        EXPECT_EQ(e.Description, "ActiveX component can't create object");
        // Source carries the identifier exactly as passed, not the registered spelling.
        EXPECT_EQ(e.Source, c.progId);
      }
    }
  }
}

TEST(ObjectFactory, EachCreationIsANewObjectUnlessTheFactorySharesOne) {
  com::ObjectFactory factory;
  factory.RegisterClass<Square>("Shapes.Square");
  // RegisterClass's factory builds a fresh Square on each call, so two creations compare unequal.
  EXPECT_NE(factory.Create("Shapes.Square"), factory.Create("Shapes.Square"));

  // The running application: every creation hands out the same object.
  auto running = std::make_shared<Plain>();
  // The lambda captures one shared object, so every Create returns that same pointer.
  factory.Register("Office.Application", [running] { return com::ObjectPtr(running); });
  EXPECT_EQ(factory.Create("office.application"), running);
}

TEST(ObjectFactory, RegistrationReplacesAndUnregisters) {
  com::ObjectFactory factory;
  factory.RegisterClass<Plain>("Shapes.Square");
  // Registering again under a differently cased identifier replaces the Plain factory. The
  // expectation on Identifiers shows the first spelling is kept.
  factory.RegisterClass<Square>("SHAPES.square");
  EXPECT_NE(std::dynamic_pointer_cast<Square>(factory.Create("Shapes.Square")), nullptr);
  EXPECT_EQ(factory.Identifiers(), std::vector<std::string>{"Shapes.Square"});

  EXPECT_TRUE(factory.Unregister("shapes.SQUARE"));
  // The entry is already gone, so a second Unregister reports false.
  EXPECT_FALSE(factory.Unregister("Shapes.Square"));
  EXPECT_FALSE(factory.IsRegistered("Shapes.Square"));
  EXPECT_EQ(factory.Create("Shapes.Square"), nullptr);

  // An empty identifier and an empty std::function are both rejected by raising a VB error.
  EXPECT_THROW(factory.Register("", [] { return com::ObjectPtr(); }), vb::ErrObject);
  EXPECT_THROW(factory.Register("Shapes.Empty", com::Factory{}), vb::ErrObject);
}

TEST(ObjectFactory, AFactoryMayCreateOtherObjects) {
  auto& factory = com::ObjectFactory::Instance();
  factory.RegisterClass<Square>("Test.Inner");
  // The factory calls back into the same factory while Create is running; the test expects this
  // nested creation to succeed.
  factory.Register("Test.Outer", [] { return com::ObjectFactory::Instance().CreateOrRaise("Test.Inner"); });
  EXPECT_NE(factory.Create("Test.Outer"), nullptr);
  // Instance() is shared by the whole test process, so the registrations are removed again.
  factory.Unregister("Test.Outer");
  factory.Unregister("Test.Inner");
}

TEST(CreateObject, GivesATypedPointerOrNothing) {
  auto& factory = com::ObjectFactory::Instance();
  factory.RegisterClass<Square>("Test.Square");
  factory.RegisterClass<Plain>("Test.Plain");

  auto shape = com::CreateObject<IShape>("test.square");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Sides(), 4);
  // Test.Plain is registered but does not derive from IShape, so the typed cast gives null.
  EXPECT_EQ(com::CreateObject<IShape>("Test.Plain"), nullptr);  // not a shape
  EXPECT_EQ(com::CreateObject<IShape>("Test.Missing"), nullptr);

  EXPECT_NE(com::CreateObjectOrRaise<IShape>("TEST.SQUARE"), nullptr);
  for (const char* progId : {"Test.Plain", "Test.Missing"}) {
    try {
      com::CreateObjectOrRaise<IShape>(progId);
      ADD_FAILURE() << progId;
    } catch (const vb::ErrObject& e) {
      // A wrong type raises the same number as a missing registration.
      EXPECT_EQ(e.Number, vb::kCantCreateObject) << progId;
    }
  }
  factory.Unregister("Test.Square");
  factory.Unregister("Test.Plain");
}

}  // namespace
