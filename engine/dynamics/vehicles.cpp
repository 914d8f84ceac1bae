#include "engine/dynamics/vehicles.hpp"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "engine/core/services.hpp"
#include "engine/dynamics/bodies.hpp"
#include "engine/dynamics/bullet_world.hpp"

namespace engine {

namespace {

constexpr float kRollingResistance = 0.5f;  // units per second squared, with neither pedal
constexpr float kDegrees = 0.017453292519943295f;

// Where the ray from `from` to `to` (in the box's own axes) first enters the box of half extents
// `half`, as a fraction of the way, with the face's normal; none when it misses, ends short or
// starts inside.
bool rayIntoBox(const btVector3& from, const btVector3& to, const btVector3& half, btScalar& fraction, btVector3& normal) {
    const btVector3 way = to - from;
    btScalar enter = 0.0f;
    btScalar leave = 1.0f;
    int face = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(way[axis]) < 1e-9f) {
            if (std::abs(from[axis]) > half[axis]) return false;
            continue;
        }
        btScalar near = (-half[axis] - from[axis]) / way[axis];
        btScalar far = (half[axis] - from[axis]) / way[axis];
        if (near > far) std::swap(near, far);
        if (near > enter) {
            enter = near;
            face = axis;
        }
        leave = std::min(leave, far);
        if (enter > leave) return false;
    }
    if (face < 0) return false;  // it starts inside
    fraction = enter;
    normal = btVector3(0.0f, 0.0f, 0.0f);
    normal[face] = way[face] > 0.0f ? -1.0f : 1.0f;
    return true;
}

// The wheels' rays: the closest thing with a contact response that is not the car itself. Boxes,
// which the city is made of, are met by a slab test (Bullet's general ray test against a convex
// shape is an iterative cast, many times dearer); other shapes by Bullet's own test. What the wheels
// stand on is a rigid body for the raycast vehicle's friction; a static or kinematic collision
// object stands for the immovable `ground`.
class WheelRays final : public btVehicleRaycaster {
public:
    WheelRays(btCollisionWorld& world, const btCollisionObject& chassis, btRigidBody& ground)
        : world_(world), chassis_(chassis), ground_(ground) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Candidates final : btBroadphaseRayCallback {
            Candidates(const btVector3& a, const btVector3& b, const btCollisionObject& skip) : from_(a), to_(b), skip_(skip) {
                const btVector3 direction = (b - a).normalized();
                for (int i = 0; i < 3; ++i) {
                    m_rayDirectionInverse[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
                    m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
                }
                m_lambda_max = direction.dot(b - a);
            }
            bool process(const btBroadphaseProxy* proxy) override {
                const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (object == &skip_ || !object->hasContactResponse()) return true;
                const btTransform& pose = object->getWorldTransform();
                const btCollisionShape* shape = object->getCollisionShape();
                if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                    const btTransform back = pose.inverse();
                    btScalar fraction = 1.0f;
                    btVector3 normal;
                    const auto* box = static_cast<const btBoxShape*>(shape);
                    if (rayIntoBox(back * from_, back * to_, box->getHalfExtentsWithMargin(), fraction, normal) && fraction < best) {
                        best = fraction;
                        hit = object;
                        hitNormal = pose.getBasis() * normal;
                    }
                    return true;
                }
                btCollisionWorld::ClosestRayResultCallback closest(from_, to_);
                closest.m_closestHitFraction = best;
                btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from_), btTransform(btQuaternion::getIdentity(), to_),
                                                const_cast<btCollisionObject*>(object), shape, pose, closest);
                if (closest.hasHit() && closest.m_closestHitFraction < best) {
                    best = closest.m_closestHitFraction;
                    hit = object;
                    hitNormal = closest.m_hitNormalWorld;
                }
                return true;
            }
            btVector3 from_, to_;
            const btCollisionObject& skip_;
            btScalar best = 1.0f;
            const btCollisionObject* hit = nullptr;
            btVector3 hitNormal{0.0f, 1.0f, 0.0f};
        };
        Candidates ray(from, to, chassis_);
        world_.getBroadphase()->rayTest(from, to, ray);
        if (!ray.hit) return nullptr;
        result.m_hitPointInWorld = from.lerp(to, ray.best);
        result.m_hitNormalInWorld = ray.hitNormal.safeNormalize();
        result.m_distFraction = ray.best;
        btRigidBody* body = btRigidBody::upcast(const_cast<btCollisionObject*>(ray.hit));
        return body && body->getInvMass() > 0.0f ? body : &ground_;
    }

private:
    btCollisionWorld& world_;
    const btCollisionObject& chassis_;
    btRigidBody& ground_;
};

}  // namespace

// A car on a chassis body: its rays and Bullet's raycast vehicle, made for that body.
struct BulletCar {
    const btRigidBody* chassis = nullptr;
    float mass = 0.0f;  // the chassis' when the springs were sized for it
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<WheelRays> rays;
    std::unique_ptr<btRaycastVehicle> car;
};

VehicleComponent::VehicleComponent() = default;
VehicleComponent::~VehicleComponent() = default;

VehicleSystem::VehicleSystem(SystemContext&) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    ground_ = std::make_unique<btRigidBody>(info);
}

VehicleSystem::~VehicleSystem() = default;

void VehicleSystem::attached(platform::Component& component) { vehicles_.push_back(&static_cast<VehicleComponent&>(component)); }

void VehicleSystem::doomed(platform::Component& component) { static_cast<VehicleComponent&>(component).bullet_.reset(); }

void VehicleSystem::settingChanged(platform::Component& component, std::string_view setting) {
    // The drive's settings are read at every step; the wheels' only as the car is made.
    for (const char* drive : {"acceleration", "braking", "topSpeed", "maxSteer"}) {
        if (setting == drive) return;
    }
    static_cast<VehicleComponent&>(component).bullet_.reset();
}

void VehicleSystem::sweeping() {
    std::erase_if(vehicles_, [](const VehicleComponent* v) { return v->destroyed(); });
}

void VehicleSystem::fixedStep() {
    for (VehicleComponent* vehicle : vehicles_) {
        if (!vehicle->destroyed()) step(*vehicle);
    }
}

BulletCar* VehicleSystem::carOn(VehicleComponent& vehicle, RigidbodyComponent& chassis) {
    btRigidBody* body = chassis.bullet_ ? chassis.bullet_->body.get() : nullptr;
    if (!body || chassis.kinematic_ || !chassis.system_) {
        vehicle.bullet_.reset();
        return nullptr;
    }
    if (vehicle.bullet_ && vehicle.bullet_->chassis == body && vehicle.bullet_->mass == chassis.mass_) return vehicle.bullet_.get();
    auto made = std::make_unique<BulletCar>();
    made->chassis = body;
    made->mass = chassis.mass_;
    btRaycastVehicle::btVehicleTuning& tuning = made->tuning;
    tuning.m_suspensionStiffness = 20.0f;
    tuning.m_suspensionCompression = 4.4f;
    tuning.m_suspensionDamping = 2.3f;
    tuning.m_frictionSlip = 4.0f;
    tuning.m_maxSuspensionTravelCm = std::max(1.0f, vehicle.suspension * 100.0f);
    // The springs carry the car's weight many times over before they give.
    tuning.m_maxSuspensionForce = chassis.mass_ * DynamicsSystem::kGravity * 10.0f;
    made->rays = std::make_unique<WheelRays>(chassis.system_->bullet_->world, *body, *ground_);
    made->car = std::make_unique<btRaycastVehicle>(tuning, body, made->rays.get());
    made->car->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward, as the scene's axes
    const btVector3 down(0.0f, -1.0f, 0.0f);
    const btVector3 axle(-1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2;
        const float across = (i % 2 == 0 ? -1.0f : 1.0f) * vehicle.halfTrack;
        const float along = (front ? 1.0f : -1.0f) * vehicle.halfBase;
        btWheelInfo& wheel = made->car->addWheel(btVector3(across, vehicle.wheelHeight, along), down, axle, vehicle.suspension,
                                                 vehicle.wheelRadius, tuning, front);
        // Sideways grip acts low on the body, so that a turn does not roll the car over.
        wheel.m_rollInfluence = 0.1f;
    }
    made->car->resetSuspension();
    body->forceActivationState(DISABLE_DEACTIVATION);
    vehicle.bullet_ = std::move(made);
    return vehicle.bullet_.get();
}

void VehicleSystem::step(VehicleComponent& vehicle) {
    auto* chassis = vehicle.activeAndEnabled() ? vehicle.gameObject().findComponent<RigidbodyComponent>() : nullptr;
    BulletCar* made = chassis ? carOn(vehicle, *chassis) : nullptr;
    if (!made) {
        if (!vehicle.activeAndEnabled()) vehicle.bullet_.reset();
        vehicle.speed = 0.0f;
        vehicle.wheelsGrounded = 0;
        return;
    }
    btRaycastVehicle& car = *made->car;
    btRigidBody& body = *car.getRigidBody();
    if (body.getActivationState() != DISABLE_DEACTIVATION) body.forceActivationState(DISABLE_DEACTIVATION);
    const float dt = EngineTime::kFixedStep;
    const float mass = chassis->mass_;
    // A pedal or wheel that is no number (game code may write anything) is let go, not passed on
    // to the simulation, whose every body it would spoil.
    const auto pedal = [](float value, float least) { return std::isfinite(value) ? std::clamp(value, least, 1.0f) : 0.0f; };
    const float throttle = pedal(vehicle.throttle, -1.0f);
    const float brake = pedal(vehicle.brake, 0.0f);
    const float steer = pedal(vehicle.steering, -1.0f) * vehicle.maxSteer * kDegrees;
    const float forwardSpeed = body.getLinearVelocity().dot(body.getWorldTransform().getBasis().getColumn(2));
    // No drive past the top speed, forwards or (at a third of it) backwards.
    const bool capped = (throttle > 0.0f && forwardSpeed >= vehicle.topSpeed) || (throttle < 0.0f && forwardSpeed <= -vehicle.topSpeed * 0.3f);
    const float drive = capped ? 0.0f : throttle * vehicle.acceleration * mass * 0.5f;
    // Bullet's brake is the most impulse a wheel's rolling friction may take in one step.
    const float hold = (brake > 0.0f ? brake * vehicle.braking : kRollingResistance) * mass * dt * 0.25f;
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2;
        car.setSteeringValue(front ? steer : 0.0f, i);
        car.applyEngineForce(front || brake > 0.0f ? 0.0f : drive, i);
        car.setBrake(hold, i);
    }
    car.updateVehicle(dt);
    int grounded = 0;
    for (int i = 0; i < car.getNumWheels(); ++i) {
        if (car.getWheelInfo(i).m_raycastInfo.m_isInContact) ++grounded;
    }
    vehicle.wheelsGrounded = grounded;
    vehicle.speed = body.getLinearVelocity().dot(body.getWorldTransform().getBasis().getColumn(2));
}

}  // namespace engine
