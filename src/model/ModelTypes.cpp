// The component types of the model folder, touched so scenes and prefabs find them by name.
#include "model/BaseFade.h"
#include "model/CameraFit.h"
#include "model/CameraHandler.h"
#include "model/MarksManager.h"
#include "model/MeshGenerator.h"
#include "model/Model.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"
#include "model/ParticleFallSimulation.h"

namespace ng {

void RegisterModelTypes() {
  Model::StaticType();
  ModelLevelCost::StaticType();
  ModelPart::StaticType();
  ModelVisuals::StaticType();
  AirplaneVisuals::StaticType();
  ParticleFallSimulation::StaticType();
  ParticleFallSimulatedObject::StaticType();
  CameraHandler::StaticType();
  CameraShake::StaticType();
  CameraFit::StaticType();
  BaseFade::StaticType();
  MeshGenerator::StaticType();
  RegisterMarksTypes();  // the marks components live in this folder too
}

}  // namespace ng
