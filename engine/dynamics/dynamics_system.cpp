/*
 * Runs rigid bodies and character controllers in a Bullet world kept beside the scene. Components
 * reach the system through system_, which attached sets; without it they only hold their settings.
 * Each fixedStep adds the bodies waiting in joining_, mirrors changed solid colliders, puts
 * kinematic objects where the scene has them, steps Bullet and writes the poses of awake bodies
 * back. writing_ is set around such writes, so that moved does not take them for moves by game
 * code. Bullet keeps plain pointers, so an object leaves its world before it is freed.
 */
#include "engine/dynamics/dynamics_system.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/services.hpp"
#include "engine/dynamics/bullet_convert.hpp"
#include "engine/dynamics/bullet_world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/trigger_system.hpp"

namespace engine {

using platform::Component;
using platform::SceneObject;
using platform::Vec3;

namespace {

// The smallest half extent or radius a shape gets: Bullet wants shapes with a body.
constexpr float kThinnest = 1e-3f;

// The object's scale is worked into the size, because the pose given to Bullet holds only a
// position and a rotation. Absolute values keep a mirrored object's extents positive: size (2, 4,
// 1) under scale (1, -1, 3) gives half extents (1, 2, 1.5).
std::unique_ptr<btCollisionShape> shapeOf(const ColliderComponent& c) {
    const Vec3 scale = glm::abs(c.gameObject().lossyScale());
    if (c.shape == ColliderShape::Sphere) {
        // A sphere stays round under an uneven scale by taking the largest axis: radius 0.5 under
        // scale (1, 3, 2) becomes 1.5.
        const float radius = std::abs(c.radius()) * std::max({scale.x, scale.y, scale.z});
        return std::make_unique<btSphereShape>(std::max(radius, kThinnest));
    }
    const Vec3 half = glm::max(scale * glm::abs(c.size) * 0.5f, Vec3{kThinnest});
    return std::make_unique<btBoxShape>(toBullet(half));
}

// Where the collider's shape stands: its object's pose, moved to the collider's centre.
btTransform poseOf(const ColliderComponent& c) {
    const auto pose = c.gameObject().worldPose();
    return toBullet(pose.transformPoint(c.center), pose.rotation);
}

// Used for bodies. Bullet's body origin, which is also its centre of mass, is the object's own
// position; the colliders' centres go into the compound's child transforms instead.
btTransform poseOf(const SceneObject& object) {
    const auto pose = object.worldPose();
    return toBullet(pose.position, pose.rotation);
}

// The colliders of the object and of every object below it that take part.
std::vector<ColliderComponent*> collidersBelow(const SceneObject& top) {
    std::vector<ColliderComponent*> found;
    for (const auto& ref : top.componentsInChildren<platform::Collider>(true)) {
        auto* c = dynamic_cast<ColliderComponent*>(ref.getIfAlive());
        // Only destroyed colliders are dropped here. A disabled one passes this test, so addBody
        // asks for activeAndEnabled itself.
        if (c && !c->destroyed()) found.push_back(c);
    }
    return found;
}

}  // namespace

// --- the components' calls ---------------------------------------------------------------------------

RigidbodyComponent::RigidbodyComponent() = default;

RigidbodyComponent::~RigidbodyComponent() {
    // system_ is already null when the component was doomed or the system went first, so forget
    // runs only for a component freed without either.
    if (system_) system_->forget(*this);
}

void RigidbodyComponent::copyFrom(const Component& original, const Remap&) {
    const auto& from = static_cast<const RigidbodyComponent&>(original);
    mass_ = from.mass_;
    useGravity_ = from.useGravity_;
    kinematic_ = from.kinematic_;
    // Asks the system rather than reading velocity_, which may be out of date while the original
    // is simulated. The copy then starts as fast as the original moves now.
    velocity_ = from.velocity();
}

void RigidbodyComponent::setMass(float kilograms) {
    // Written as a negation so that NaN, which fails every comparison, is refused too. 0 must not
    // get through, because Bullet takes a mass of 0 for a body that cannot move.
    if (!(kilograms > 0.0f) || !std::isfinite(kilograms)) return;
    mass_ = kilograms;
    if (system_) system_->bodySettingsChanged(*this);
}

void RigidbodyComponent::setUseGravity(bool on) {
    useGravity_ = on;
    if (system_) system_->bodySettingsChanged(*this);
}

void RigidbodyComponent::setKinematic(bool kinematic) {
    kinematic_ = kinematic;
    if (system_) system_->bodySettingsChanged(*this);
}

Vec3 RigidbodyComponent::velocity() const { return system_ ? system_->bodyVelocity(*this) : velocity_; }

void RigidbodyComponent::setVelocity(Vec3 velocity) {
    // Stored even when there is no Bullet body yet: addBody starts the body with this value when
    // it joins at the next step.
    velocity_ = velocity;
    if (system_) system_->setBodyVelocity(*this, velocity);
}

bool RigidbodyComponent::resting() const { return system_ && system_->bodyResting(*this); }

CharacterControllerComponent::CharacterControllerComponent() = default;

CharacterControllerComponent::~CharacterControllerComponent() {
    if (system_) system_->forget(*this);
}

// Only the settings are copied. Grounded state, velocity and fall speed start afresh, and the copy
// gets a capsule of its own when it is attached.
void CharacterControllerComponent::copyFrom(const Component& original, const Remap&) {
    const auto& from = static_cast<const CharacterControllerComponent&>(original);
    center = from.center;
    radius_ = from.radius_;
    height_ = from.height_;
    stepOffset_ = from.stepOffset_;
    slopeLimit_ = from.slopeLimit_;
}

int CharacterControllerComponent::move(Vec3 motion) { return system_ ? system_->moveController(*this, motion) : platform::kCollidedNone; }

// Moves at a horizontal speed per second and adds gravity itself; speed.y is ignored.
bool CharacterControllerComponent::simpleMove(Vec3 speed) {
    if (!system_) return false;
    const float dt = system_->frameTime();
    // grounded_ is still the answer of the previous move. On ground the downward motion is 0, and
    // the move's reach down by the step offset is what holds the capsule to the surface. In the
    // air the speed grows by kGravity * dt a call, so after three calls of 0.02 s it is 0.06 *
    // kGravity.
    fallSpeed_ = grounded_ ? 0.0f : fallSpeed_ + DynamicsSystem::kGravity * dt;
    move(Vec3{speed.x * dt, -fallSpeed_ * dt, speed.z * dt});
    return grounded_;
}

// --- the system ---------------------------------------------------------------------------------------

DynamicsSystem::DynamicsSystem(SystemContext& context)
    : context_(context), bullet_(std::make_unique<Bullet>()), mirror_(std::make_unique<Mirror>()) {
    // kGravity counts downwards, so it is negated here, while simpleMove adds it to a falling
    // speed as it is.
    bullet_->world.setGravity(btVector3(0.0f, -kGravity, 0.0f));
    // Only what moves has its box brought up to date: the statics of a city stay where they are.
    bullet_->world.setForceUpdateAllAabbs(false);
}

DynamicsSystem::~DynamicsSystem() {
    // Bullet's world must lose its objects before they go.
    for (RigidbodyComponent* body : bodies_) {
        if (body->bullet_) bullet_->world.removeRigidBody(body->bullet_->body.get());
        body->bullet_.reset();
        // The component may outlive the system; with this cleared, its destructor and setters no
        // longer call into it.
        body->system_ = nullptr;
    }
    for (CharacterControllerComponent* controller : controllers_) {
        if (controller->bullet_ && controller->bullet_->inWorld) bullet_->world.removeCollisionObject(controller->bullet_->object.get());
        controller->bullet_.reset();
        controller->system_ = nullptr;
    }
    for (auto& [id, solid] : mirror_->byId) bullet_->world.removeCollisionObject(solid.object.get());
}

float DynamicsSystem::frameTime() const { return context_.time().frameTime(); }

std::size_t DynamicsSystem::mirroredColliders() const { return mirror_->count; }

bool DynamicsSystem::takesPart(const Component& component) { return !component.destroyed() && component.activeAndEnabled(); }

// The trigger system is looked up until it is found, then its collider world is kept. Until that
// time callers get null and do nothing. keepChanges is called once, on finding it, ahead of the
// takeChanges in mirrorChanges.
PhysicsWorld* DynamicsSystem::colliders() {
    if (!mirror_->colliders) {
        if (TriggerSystem* triggers = TriggerSystem::of(context_)) {
            mirror_->colliders = &triggers->world();
            mirror_->colliders->keepChanges();
        }
    }
    return mirror_->colliders;
}

// A controller gets its capsule at once, but refresh decides whether it enters Bullet's world. A
// body gets no Bullet object here; refresh only puts it in the queue.
void DynamicsSystem::attached(Component& component) {
    watchMoves(component.gameObject());
    if (auto* body = dynamic_cast<RigidbodyComponent*>(&component)) {
        body->system_ = this;
        bodies_.push_back(body);
    } else if (auto* controller = dynamic_cast<CharacterControllerComponent*>(&component)) {
        controller->system_ = this;
        controllers_.push_back(controller);
        auto capsule = std::make_unique<BulletCapsule>();
        capsule->object = std::make_unique<btCollisionObject>();
        capsule->object->setCollisionFlags(capsule->object->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        capsule->object->setActivationState(DISABLE_DEACTIVATION);
        controller->bullet_ = std::move(capsule);
        // The shape has to be there before refresh, which may add the object to the world, where
        // Bullet works out its box from the shape.
        shapeCapsule(*controller);
    }
    refresh(component);
}

void DynamicsSystem::settingChanged(Component& component, std::string_view setting) {
    // Bodies are passed over here, as their setters call bodySettingsChanged themselves.
    auto* controller = dynamic_cast<CharacterControllerComponent*>(&component);
    if (!controller || !controller->bullet_) return;
    // A new radius or height is a new capsule, which Bullet takes only from an object outside its world.
    if (setting == "radius" || setting == "height") {
        // Remembered because removeCapsule clears the flag. A controller that takes no part must
        // not enter the world just because its size changed.
        const bool inWorld = controller->bullet_->inWorld;
        removeCapsule(*controller);
        shapeCapsule(*controller);
        if (inWorld) addCapsule(*controller);
    }
    placeCapsule(*controller);
}

void DynamicsSystem::partSettingChanged(Component& holder, const Component& part, std::string_view) {
    auto* body = dynamic_cast<RigidbodyComponent*>(&holder);
    // A collider's size and place are built into the body's compound shape, so a change to one
    // means building the body again.
    if (body && dynamic_cast<const ColliderComponent*>(&part)) bodySettingsChanged(*body);
}

void DynamicsSystem::refresh(Component& component) {
    if (auto* body = dynamic_cast<RigidbodyComponent*>(&component)) {
        if (!takesPart(*body)) {
            // Removal stores the velocity in velocity_, so a body that is enabled again goes on
            // with it.
            removeBody(*body);
        } else if (!body->bullet_) {
            // It joins at the next step, with the colliders its object has by then.
            joining_.emplace_back(body);
        }
        // Whether a collider belongs to a body or stands as a solid of its own depends on whether
        // the body takes part, so the colliders are looked at again either way.
        carry(body->gameObject());
    } else if (auto* controller = dynamic_cast<CharacterControllerComponent*>(&component)) {
        if (takesPart(*controller)) {
            addCapsule(*controller);
        } else {
            removeCapsule(*controller);
        }
        carry(controller->gameObject());
    }
}

void DynamicsSystem::moved(Component& component) {
    // Without this, each pose written back after a step would wake its body again through
    // activate, and none could come to rest.
    if (writing_) return;
    if (auto* body = dynamic_cast<RigidbodyComponent*>(&component); body && body->bullet_) {
        // Put where game code put its object, moving on as it was.
        btRigidBody& rigid = *body->bullet_->body;
        rigid.setWorldTransform(poseOf(body->gameObject()));
        rigid.activate(true);
        // The box is brought up to date now rather than at the next step, so that controller
        // sweeps made in between find the body in its new place.
        bullet_->world.updateSingleAabb(&rigid);
    } else if (auto* controller = dynamic_cast<CharacterControllerComponent*>(&component)) {
        placeCapsule(*controller);
    }
}

void DynamicsSystem::doomed(Component& component) {
    if (auto* body = dynamic_cast<RigidbodyComponent*>(&component)) {
        removeBody(*body);
        // Cleared so that the destructor does not call forget for a component already taken off
        // the lists.
        body->system_ = nullptr;
        std::erase(bodies_, body);
        // The colliders it carried are looked at again, so that those with no other carrier can
        // become solids of their own.
        carry(body->gameObject());
    } else if (auto* controller = dynamic_cast<CharacterControllerComponent*>(&component)) {
        removeCapsule(*controller);
        controller->system_ = nullptr;
        std::erase(controllers_, controller);
        carry(controller->gameObject());
    }
}

void DynamicsSystem::forget(RigidbodyComponent& body) {
    // Freed without being doomed (the world goes): Bullet lets go of it, nothing else is told.
    if (body.bullet_) bullet_->world.removeRigidBody(body.bullet_->body.get());
    body.bullet_.reset();
    std::erase(bodies_, &body);
}

void DynamicsSystem::forget(CharacterControllerComponent& controller) {
    // The capsule object must be out of Bullet's world here, since the controller that owns it is
    // being freed.
    removeCapsule(controller);
    std::erase(controllers_, &controller);
}

void DynamicsSystem::sweeping() {
    // alive is asked first, because a dead reference must not be followed to ask destroyed.
    std::erase_if(joining_, [](const platform::Ref<Component>& ref) { return !ref.alive() || ref->destroyed(); });
}

void DynamicsSystem::carry(SceneObject& top) {
    PhysicsWorld* world = colliders();
    if (!world) return;
    // The collider world looks at them again; mirroring them then decides whether they are carried.
    for (ColliderComponent* c : collidersBelow(top)) world->markDirty(*c);
}

// The search begins at the object itself and goes up to the root. Controllers count as carriers
// too: a sweep leaves out only the controller's own capsule, so a mirrored collider on the same
// object would block its moves.
bool DynamicsSystem::carrierAbove(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->parent()) {
        for (const auto& component : o->components()) {
            if ((dynamic_cast<const RigidbodyComponent*>(component.get()) || dynamic_cast<const CharacterControllerComponent*>(component.get())) &&
                takesPart(*component)) {
                return true;
            }
        }
    }
    return false;
}

// --- bodies -------------------------------------------------------------------------------------------

void DynamicsSystem::addBody(RigidbodyComponent& body) {
    SceneObject& object = body.gameObject();
    const btTransform pose = poseOf(object);
    // Turns world poses into the body's frame. For an unturned body at (10, 0, 0), a collider at
    // (10, 1, 0) becomes a child at (0, 1, 0).
    const btTransform toBody = pose.inverse();
    auto made = std::make_unique<BulletBody>();
    made->shape = std::make_unique<btCompoundShape>();
    const std::vector<ColliderComponent*> all = collidersBelow(object);
    // Triggers are left out of the shape as soon as there is one enabled solid collider; with
    // triggers alone, they make up the shape.
    const bool anySolid = std::any_of(all.begin(), all.end(), [](const ColliderComponent* c) { return !c->trigger && c->activeAndEnabled(); });
    for (ColliderComponent* c : all) {
        if (!c->activeAndEnabled() || (anySolid && c->trigger)) continue;
        // The compound holds only pointers to its children, so parts has to own them for as long
        // as the compound lives.
        made->parts.push_back(shapeOf(*c));
        made->shape->addChildShape(toBody * poseOf(*c), made->parts.back().get());
    }
    // A body with no collider on or below it still falls and moves, but it touches nothing: Bullet
    // needs a shape, so it gets a small box that gives no contacts.
    const bool shapeless = made->parts.empty();
    if (shapeless) {
        made->parts.push_back(std::make_unique<btBoxShape>(btVector3(0.05f, 0.05f, 0.05f)));
        made->shape->addChildShape(btTransform::getIdentity(), made->parts.back().get());
    }
    // Bullet expects mass 0 of a kinematic body. Its inertia then stays zero as well.
    const float mass = body.kinematic_ ? 0.0f : body.mass_;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mass > 0.0f) made->shape->calculateLocalInertia(mass, inertia);
    // No motion state is given: writeBack reads the pose from the body itself.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, made->shape.get(), inertia);
    info.m_startWorldTransform = pose;
    info.m_friction = 0.5f;
    info.m_restitution = 0.0f;
    info.m_angularDamping = 0.05f;
    made->body = std::make_unique<btRigidBody>(info);
    btRigidBody& rigid = *made->body;
    if (body.kinematic_) {
        rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // fixedStep moves a kinematic body without waking it, so it must not fall asleep.
        rigid.setActivationState(DISABLE_DEACTIVATION);
    }
    if (shapeless) rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (!body.useGravity_) rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // The flags above must be set before this call: Bullet chooses the collision group by whether
    // the body is kinematic, and gives it the world's gravity unless the flag forbids it.
    bullet_->world.addRigidBody(&rigid);
    if (!body.useGravity_) rigid.setGravity(btVector3(0.0f, 0.0f, 0.0f));
    if (!body.kinematic_) rigid.setLinearVelocity(toBullet(body.velocity_));
    body.bullet_ = std::move(made);
}

void DynamicsSystem::removeBody(RigidbodyComponent& body) {
    if (!body.bullet_) return;
    // Read before the body is freed, since bodyVelocity falls back on this value and addBody
    // starts from it.
    body.velocity_ = fromBullet(body.bullet_->body->getLinearVelocity());
    bullet_->world.removeRigidBody(body.bullet_->body.get());
    body.bullet_.reset();
}

void DynamicsSystem::bodySettingsChanged(RigidbodyComponent& body) {
    // Nothing to do for a body not in the simulation, as addBody reads the settings when it joins.
    if (!body.bullet_) return;
    removeBody(body);
    addBody(body);
}

void DynamicsSystem::setBodyVelocity(RigidbodyComponent& body, Vec3 velocity) {
    // A kinematic body takes its pose from its object at every step, so a velocity is not passed
    // on to Bullet.
    if (!body.bullet_ || body.kinematic_) return;
    body.bullet_->body->setLinearVelocity(toBullet(velocity));
    // Setting a velocity does not wake a sleeping body in Bullet, and a sleeping one would stay
    // where it is.
    body.bullet_->body->activate(true);
}

Vec3 DynamicsSystem::bodyVelocity(const RigidbodyComponent& body) const {
    return body.bullet_ ? fromBullet(body.bullet_->body->getLinearVelocity()) : body.velocity_;
}

bool DynamicsSystem::bodyResting(const RigidbodyComponent& body) const {
    return body.bullet_ && !body.kinematic_ && !body.bullet_->body->isActive();
}

// --- controllers' capsules ------------------------------------------------------------------------------

void DynamicsSystem::shapeCapsule(CharacterControllerComponent& controller) {
    BulletCapsule& capsule = *controller.bullet_;
    const float radius = std::max(controller.radius_, kThinnest);
    // Bullet's capsule height is the straight part between the two round ends, so two radii come
    // off: height 2 with radius 0.5 gives 1. The lower bound of 0 leaves a ball when the height is
    // less than that.
    auto shape = std::make_unique<btCapsuleShape>(radius, std::max(0.0f, controller.height_ - 2.0f * radius));
    // The object is given the new shape before the old one is freed by the next line, so it never
    // points at a freed shape.
    capsule.object->setCollisionShape(shape.get());
    capsule.shape = std::move(shape);
}

void DynamicsSystem::addCapsule(CharacterControllerComponent& controller) {
    BulletCapsule* capsule = controller.bullet_.get();
    if (!capsule || capsule->inWorld) return;
    // Placed first, because Bullet works out the object's box from its pose as it is added.
    placeCapsule(controller);
    bullet_->world.addCollisionObject(capsule->object.get(), kKinematicGroup, kKinematicMask);
    capsule->inWorld = true;
}

void DynamicsSystem::removeCapsule(CharacterControllerComponent& controller) {
    BulletCapsule* capsule = controller.bullet_.get();
    if (!capsule || !capsule->inWorld) return;
    bullet_->world.removeCollisionObject(capsule->object.get());
    // The object and its shape are kept, ready for when the controller takes part again.
    capsule->inWorld = false;
}

void DynamicsSystem::placeCapsule(CharacterControllerComponent& controller) {
    BulletCapsule* capsule = controller.bullet_.get();
    if (!capsule) return;
    const auto pose = controller.gameObject().worldPose();
    // The capsule stays upright however its object is turned; only the offset of its centre turns.
    // With centre (0, 0, 1) and a half turn about y, the capsule stands at (0, 0, -1) from the
    // object.
    capsule->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBullet(pose.position + platform::rotate(pose.rotation, controller.center))));
    if (capsule->inWorld) bullet_->world.updateSingleAabb(capsule->object.get());
}

// --- the mirror of the solid colliders -----------------------------------------------------------------

void DynamicsSystem::mirrorChanges() {
    PhysicsWorld* world = colliders();
    if (!world) return;
    for (const std::uint32_t id : world->takeChanges()) mirror(id);
}

void DynamicsSystem::mirror(std::uint32_t id) {
    // Needs colliders() to have found the collider world; mirrorChanges, which calls this, checks
    // that.
    PhysicsWorld& world = *mirror_->colliders;
    // The old entry always goes first and is rebuilt below if still wanted. So a new size, a new
    // pose, a switch to trigger and a collider that is gone all take the same path.
    if (const auto kept = mirror_->byId.find(id); kept != mirror_->byId.end()) {
        bullet_->world.removeCollisionObject(kept->second.object.get());
        if (kept->second.kinematic) std::erase(mirror_->kinematic, id);
        mirror_->byId.erase(kept);
        --mirror_->count;
    }
    ColliderComponent* c = world.collider(id);
    if (!c || c->destroyed()) return;
    const bool carried = carrierAbove(c->gameObject());
    if (c->carried != carried) {
        // A mover of the trigger grid from the next step on.
        c->carried = carried;
        // If the mark brings this id back, carried already agrees and it is not marked again, so
        // the round ends.
        world.markDirty(*c);
    }
    // A carried collider is part of its body's compound; mirrored as well, it would make the body
    // collide with itself. The entry is made only after this test, so that byId holds nothing but
    // solids.
    if (carried || c->trigger || !c->activeAndEnabled()) return;
    Mirror::Solid& solid = mirror_->byId[id];
    solid.kinematic = c->kinematic;
    solid.shape = shapeOf(*c);
    solid.object = std::make_unique<btCollisionObject>();
    solid.object->setCollisionShape(solid.shape.get());
    solid.object->setWorldTransform(poseOf(*c));
    if (solid.kinematic) {
        solid.object->setCollisionFlags(solid.object->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        solid.object->setActivationState(DISABLE_DEACTIVATION);
        bullet_->world.addCollisionObject(solid.object.get(), kKinematicGroup, kKinematicMask);
        mirror_->kinematic.push_back(id);
    } else {
        solid.object->setCollisionFlags(solid.object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        bullet_->world.addCollisionObject(solid.object.get(), kStaticGroup, kStaticMask);
        // Asleep, so that no step brings its box up to date again.
        solid.object->setActivationState(ISLAND_SLEEPING);
    }
    ++mirror_->count;
}

// --- the step -------------------------------------------------------------------------------------------

void DynamicsSystem::fixedStep() {
    // Bodies join first, so that their own colliders are taken for carried as they are mirrored.
    for (const auto& ref : std::exchange(joining_, {})) {
        auto* body = dynamic_cast<RigidbodyComponent*>(ref.getIfAlive());
        // A body switched off and on between steps can be queued more than once, or may no longer
        // take part, so all of this is asked again here.
        if (body && takesPart(*body) && !body->bullet_) addBody(*body);
    }
    mirrorChanges();
    // Comes after the mirroring, so that a body or controller added later finds the solids already
    // in place.
    if (bodies_.empty() && controllers_.empty()) return;
    // What game code moves, the simulation follows.
    for (const std::uint32_t id : mirror_->kinematic) {
        if (ColliderComponent* c = mirror_->colliders->collider(id)) {
            // at cannot fail here, because mirror adds and removes an id in the kinematic list and
            // in byId together.
            btCollisionObject& object = *mirror_->byId.at(id).object;
            object.setWorldTransform(poseOf(*c));
            // Needed even though a step would update this box: with controllers but no bodies
            // there is no step, and their sweeps look objects up by their boxes.
            bullet_->world.updateSingleAabb(&object);
        }
    }
    for (RigidbodyComponent* body : bodies_) {
        if (body->bullet_ && body->kinematic_) {
            body->bullet_->body->setWorldTransform(poseOf(body->gameObject()));
            bullet_->world.updateSingleAabb(body->bullet_->body.get());
        }
    }
    if (bodies_.empty()) return;  // controllers move by their sweeps alone
    // With 0 as the most substeps, Bullet advances once by exactly the time given and does not
    // save up or interpolate time. The pose read afterwards is therefore the one at the end of
    // this step.
    bullet_->world.stepSimulation(EngineTime::kFixedStep, 0, EngineTime::kFixedStep);
    writeBack();
}

void DynamicsSystem::writeBack() {
    writing_ = true;
    for (RigidbodyComponent* body : bodies_) {
        // Kinematic bodies follow their objects, not the other way round, and writing sleeping
        // ones would only repeat poses that do not change.
        if (!body->bullet_ || body->kinematic_ || !body->bullet_->body->isActive()) continue;
        const btTransform& pose = body->bullet_->body->getWorldTransform();
        SceneObject& object = body->gameObject();
        object.setPosition(fromBullet(pose.getOrigin()));
        object.setRotation(fromBullet(pose.getRotation()));
    }
    writing_ = false;
}

}  // namespace engine
