#include "platform/color/LittleCms.h"

#include <lcms2.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quarnet {
namespace {

class LcmsTransform : public ColorTransform {
public:
    explicit LcmsTransform(cmsHTRANSFORM transform) : transform_(transform) {}
    ~LcmsTransform() override { cmsDeleteTransform(transform_); }
    LcmsTransform(const LcmsTransform&) = delete;
    LcmsTransform& operator=(const LcmsTransform&) = delete;

    void Convert(const std::uint8_t* in, std::uint8_t* outBgr, int pixels) const noexcept override {
        if (pixels > 0) cmsDoTransform(transform_, in, outBgr, static_cast<cmsUInt32Number>(pixels));
    }

private:
    cmsHTRANSFORM transform_;
};

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Little CMS reports damaged profiles here; a profile that fails just
// counts as none, so nothing is printed.
void Silent(cmsContext, cmsUInt32Number, const char*) {}

std::shared_ptr<const ColorTransform> Build(const std::uint8_t* icc, std::size_t size, DecodedLayout layout) {
    Profile source(cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(size)));
    if (!source) return nullptr;
    cmsUInt32Number format = 0;
    cmsColorSpaceSignature wanted{};
    switch (layout) {
        case DecodedLayout::Gray: format = TYPE_GRAY_8, wanted = cmsSigGrayData; break;
        case DecodedLayout::Bgr: format = TYPE_BGR_8, wanted = cmsSigRgbData; break;
        case DecodedLayout::Cmyk: format = TYPE_CMYK_8, wanted = cmsSigCmykData; break;
        case DecodedLayout::CmykInverted: format = TYPE_CMYK_8_REV, wanted = cmsSigCmykData; break;
    }
    // A profile of another colour space than the pixels (an RGB profile on
    // a CMYK file) cannot be meant for them.
    if (cmsGetColorSpace(source.get()) != wanted) return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    // Relative colorimetric, as the peers convert: colours inside sRGB stay
    // as they are. No cache: one transform serves every worker at once.
    const cmsHTRANSFORM transform = cmsCreateTransform(source.get(), format, srgb.get(), TYPE_BGR_8,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (transform == nullptr) return nullptr;
    return std::make_shared<LcmsTransform>(transform);
}

class LittleCmsManager : public ColorManager {
public:
    LittleCmsManager() { cmsSetLogErrorHandler(Silent); }

    std::shared_ptr<const ColorTransform> FromProfile(const std::uint8_t* icc, std::size_t size,
                                                      DecodedLayout layout) const override {
        if (icc == nullptr || size == 0) return nullptr;
        std::pair<int, std::string> key{static_cast<int>(layout),
                                        std::string(reinterpret_cast<const char*>(icc), size)};
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (const auto found = kept_.find(key); found != kept_.end()) return found->second;
        }
        std::shared_ptr<const ColorTransform> made = Build(icc, size, layout);
        const std::lock_guard<std::mutex> hold(lock_);
        // A folder holds few distinct profiles; a run over many forgets the old ones.
        if (kept_.size() >= 32) kept_.clear();
        kept_.emplace(std::move(key), made);
        return made;
    }

private:
    mutable std::mutex lock_;
    mutable std::map<std::pair<int, std::string>, std::shared_ptr<const ColorTransform>> kept_;
};

}  // namespace

std::shared_ptr<const ColorManager> MakeLittleCmsManager() { return std::make_shared<LittleCmsManager>(); }

}  // namespace quarnet
