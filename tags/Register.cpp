/*
 * Each tag class goes to the factory's RegisterClass under its identifier constant; the three
 * calls do not depend on each other.
 */
#include "tags/Register.h"

#include "tags/Ovra.h"
#include "tags/OvraPres.h"
#include "tags/OvraSlide.h"

namespace ovra {

void RegisterOvraMarks(com::ObjectFactory& factory) {
  factory.RegisterClass<OvraSlide>(kProgIdOvraSlide);
  factory.RegisterClass<Ovra>(kProgIdOvra);
  factory.RegisterClass<OvraPres>(kProgIdOvraPres);
}

}  // namespace ovra
