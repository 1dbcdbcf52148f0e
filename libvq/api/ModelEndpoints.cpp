/*
 * Fetches a product's models, or a single model by id, from the assistant service. Each method
 * declares a local Response type whose constructor decodes the JSON, and sendGetRequest hands it
 * back as a shared pointer. The records go into the model cache first and to the caller second, so
 * the caller's callback can already look them up there.
 */
#include "libvq/api/VqApi.h"

#include "libvq/api/ModelCache.h"
#include "libvq/api/PathPieces.h"

namespace vq
{
void VqApi::listModels (const juce::String& productId, ModelsCallback onModels, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json)
        {
            for (const auto& element : requiredList (json, "models"))
                models.push_back (Model::fromJson (element));

            // These ids travel beside the list and are not checked against it.
            orchestratorModelId = intField (json, "orchestratorModelId");
            workerModelId = intField (json, "workerModelId");
            descriptionModelId = intField (json, "descriptionModelId");
        }

        std::vector<std::shared_ptr<Model>> models;
        int orchestratorModelId = 0;
        int workerModelId = 0;
        int descriptionModelId = 0;
    };

    sendGetRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl), "models?productId=" + queryValue (productId),
                              [cache = std::weak_ptr<ModelCache> (modelCache), onModels] (std::shared_ptr<Response> response)
                              {
                                  // The weak pointer keeps a pending request from holding the
                                  // cache alive; once the cache has gone, storing is skipped and
                                  // the caller still gets its models.
                                  if (auto stillThere = cache.lock())
                                      stillThere->storeObjects (response->models);

                                  onModels (response->models, response->orchestratorModelId, response->workerModelId,
                                            response->descriptionModelId);
                              },
                              std::move (onFailure));
}

void VqApi::getModel (int id, ModelCallback onModel, FailureCallback onFailure)
{
    struct Response
    {
        // fromJson makes a new record each time, so the model is never null.
        explicit Response (const juce::var& json) : model (Model::fromJson (json["model"])) {}

        std::shared_ptr<Model> model;
    };

    sendGetRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl), "models/" + juce::String (id),
                              [cache = std::weak_ptr<ModelCache> (modelCache), onModel] (std::shared_ptr<Response> response)
                              {
                                  // The locked pointer keeps the cache alive while its listeners
                                  // run.
                                  if (auto stillThere = cache.lock())
                                      stillThere->storeObjects ({ response->model });

                                  onModel (response->model);
                              },
                              std::move (onFailure));
}
} // namespace vq
