/*
 * Runs each of four OpenCL kernels once per call on host vectors. The constructor picks one
 * device, makes a context and an in-order queue, and builds the four kernels. Each public run
 * method then follows the same order: copy the inputs into new device buffers, set the arguments
 * by position, launch one work item per polygon or ray, read the results back with blocking reads,
 * and call finish. Every call goes through check, so m_error holds only the first failure ever
 * seen, and later calls keep reporting it. The plate grouping is cached in m_groups across calls
 * and rebuilt whenever the vertex list changes.
 */
#ifndef CLKERNELRIG_H
#define CLKERNELRIG_H

// Runs the compiled-in OpenCL kernels one launch at a time, for tests and
// benchmarks. Device: the first platform's GPU devices, else its other devices.
// Every OpenCL status is checked; the first failure is kept in error().
// The sources are read from the resource folder `prefix` (":/" the
// application's kernels); detection and shadow kernels that take the plates
// grouped by sphere get the grouping of the vertex list they are given.

#include <CL/opencl.hpp>

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

#include "hostkernels.h"

class ClKernelRig
{
public:
    using Float4 = hostkernels::Float4;

    // The prefix is joined with each file name, so ":/" gives ":/AffineTranslate.cl" and
    // ":/reference/" gives ":/reference/AffineTranslate.cl". An early return leaves the remaining
    // members default-constructed and ok() false.
    explicit ClKernelRig(const std::string& prefix = ":/")
    {
        std::vector<cl::Platform> platforms;
        // Only platforms[0] is used, even when other platforms have devices.
        if (cl::Platform::get(&platforms) != CL_SUCCESS || platforms.empty()) {
            m_error = "no OpenCL platform";
            return;
        }
        std::vector<cl::Device> devices;
        // A missing GPU gives success with an empty list, not an error.
        if (platforms[0].getDevices(CL_DEVICE_TYPE_GPU, &devices) != CL_SUCCESS || devices.empty())
            platforms[0].getDevices(CL_DEVICE_TYPE_ALL, &devices);
        if (devices.empty()) {
            m_error = "no OpenCL device on the first platform";
            return;
        }
        m_device = devices[0];
        cl_int err = CL_SUCCESS;
        m_context = cl::Context(m_device, nullptr, nullptr, nullptr, &err);
        if (!check(err, "context"))
            return;
        m_queue = cl::CommandQueue(m_context, m_device, 0, &err);
        if (!check(err, "command queue"))
            return;
        // A failed build does not stop the next ones, but only the first failure's text survives
        // in m_error.
        m_affine = build(prefix + "AffineTranslate.cl", "AffineTranslate");
        m_ray = build(prefix + "compRayDirection.cl", "compRayDirection");
        m_collision = build(prefix + "parallelCollisionDetection.cl", "collisionDetection");
        m_shadow = build(prefix + "compShadowing.cl", "compShadowing");
    }

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::string deviceName() const { return m_device.getInfo<CL_DEVICE_NAME>(); }
    // Any name that is not one of the first three falls through to the shadow kernel.
    cl::Kernel& kernel(const std::string& name)
    {
        if (name == "AffineTranslate")
            return m_affine;
        if (name == "compRayDirection")
            return m_ray;
        if (name == "collisionDetection")
            return m_collision;
        return m_shadow;
    }

    // An unreadable resource and an empty file both give an empty string, which build treats as a
    // failure.
    static std::string readResource(const char* path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::string();
        return file.readAll().toStdString();
    }

    // out is always resized to the vertex count and zero-filled, even on the early return, which
    // reports any earlier error through ok().
    bool affineTranslate(const std::vector<Float4>& vertex, const float* matrix16, std::vector<Float4>& out)
    {
        out.assign(vertex.size(), Float4{});
        const int polygons = static_cast<int>(vertex.size() / 3);
        if (polygons == 0)
            return ok();
        cl::Buffer in = input(vertex.data(), bytes(vertex));
        cl::Buffer m = input(matrix16, 16 * sizeof(float));
        cl::Buffer res = output(bytes(out));
        setArgs(m_affine, in, m, res);
        launch(m_affine, polygons);
        read(res, out.data(), bytes(out));
        return finish();
    }

    bool rayDirections(const std::vector<Float4>& samples, const float* inverse16, const int viewport[2],
                       std::vector<Float4>& directions, std::vector<Float4>& starts)
    {
        directions.assign(samples.size(), Float4{});
        starts.assign(samples.size(), Float4{});
        if (samples.empty())
            return ok();
        cl::Buffer s = input(samples.data(), bytes(samples));
        cl::Buffer m = input(inverse16, 16 * sizeof(float));
        cl::Buffer v = input(viewport, 2 * sizeof(int));
        cl::Buffer d = output(bytes(directions));
        cl::Buffer n = output(bytes(starts));
        setArgs(m_ray, s, m, v, d, n);
        launch(m_ray, static_cast<int>(samples.size()));
        read(d, directions.data(), bytes(directions));
        read(n, starts.data(), bytes(starts));
        return finish();
    }

    // The fields are passed in the fixed order that collisionDetection uses for the kernel's first
    // twelve arguments. frustum defaults to six zero planes.
    struct Detection {
        std::vector<Float4> vertex;
        std::vector<Float4> start;
        std::vector<Float4> direction;
        std::vector<Float4> spheres;
        Float4 passColor{0.0f, 1.0f, 0.0f, 1.0f};
        bool isFov = false;
        bool compSubPolygon = false;
        std::vector<Float4> frustum = std::vector<Float4>(6);
        int subPolygonId = -1;                     // in and out
        std::vector<Float4> colors;                // in and out
        std::vector<unsigned char> observed;       // out (FOV mode)
    };

    // observed is given at least one element because OpenCL rejects zero-size buffers. For
    // example, two vertices and one ray give polygons 0 but items 1, so the launch still needs a
    // one-byte buffer.
    bool collisionDetection(Detection& job)
    {
        const int vertexN = static_cast<int>(job.vertex.size());
        const int polygons = vertexN / 3;
        job.observed.assign(std::max(polygons, 1), 0);
        // FOV mode runs one work item per polygon, for example 1280 items for the bumpy body,
        // while ray mode runs one per ray.
        const int items = job.isFov ? polygons : static_cast<int>(job.start.size());
        if (items == 0 || job.vertex.empty())
            return ok();
        // The two flags travel as one-byte buffers rather than as scalar arguments.
        const unsigned char isFov = job.isFov ? 1 : 0;
        const unsigned char sub = job.compSubPolygon ? 1 : 0;
        cl::Buffer vertex = input(job.vertex.data(), bytes(job.vertex));
        cl::Buffer count = input(&vertexN, sizeof(int));
        cl::Buffer start = input(job.start.data(), bytes(job.start));
        cl::Buffer direction = input(job.direction.data(), bytes(job.direction));
        cl::Buffer spheres = input(job.spheres.data(), bytes(job.spheres));
        cl::Buffer color = input(&job.passColor, sizeof(Float4));
        cl::Buffer fov = input(&isFov, 1);
        cl::Buffer compSub = input(&sub, 1);
        cl::Buffer frustum = input(job.frustum.data(), bytes(job.frustum));
        cl::Buffer colors = inout(job.colors.data(), bytes(job.colors));
        cl::Buffer subId = inout(&job.subPolygonId, sizeof(int));
        cl::Buffer observed = inout(job.observed.data(), job.observed.size());
        // Positions 0 to 11 here plus the four grouping arguments from 12 give the sixteen
        // arguments that the current kernel declares.
        setArgs(m_collision, vertex, count, start, direction, spheres, color, fov, compSub, frustum, colors,
                subId, observed);
        setGroupArgs(m_collision, job.vertex, 12);
        launch(m_collision, items);
        read(colors, job.colors.data(), bytes(job.colors));
        read(subId, &job.subPolygonId, sizeof(int));
        read(observed, job.observed.data(), job.observed.size());
        return finish();
    }

    // colors is uploaded, changed by the kernel, and written back in place. Five plain arguments
    // plus four grouping arguments from position 5 give nine.
    bool shadowing(const std::vector<Float4>& vertex, const std::vector<Float4>& spheres, const Float4& light,
                   std::vector<Float4>& colors)
    {
        const int vertexN = static_cast<int>(vertex.size());
        if (vertexN < 3)
            return ok();
        cl::Buffer v = input(vertex.data(), bytes(vertex));
        cl::Buffer count = input(&vertexN, sizeof(int));
        cl::Buffer s = input(spheres.data(), bytes(spheres));
        cl::Buffer l = input(&light, sizeof(Float4));
        cl::Buffer c = inout(colors.data(), bytes(colors));
        setArgs(m_shadow, v, count, s, l, c);
        setGroupArgs(m_shadow, vertex, 5);
        launch(m_shadow, vertexN / 3);
        read(c, colors.data(), bytes(colors));
        return finish();
    }

private:
    // The plates grouped by sphere, made once for a vertex list and kept on
    // the device while the next launches get the same list (as the view keeps
    // them between passes).
    struct GroupBuffers {
        // A full copy of the vertex list the buffers were made from, used as the cache key.
        std::vector<Float4> vertex;
        cl::Buffer start, cluster, bound, plates, node, nodeBound;
    };

    // Sets the grouping of `vertex` as the kernel's last four arguments (from
    // `first` on) when it takes them: the detection kernel reads the groups'
    // clusters, the shadow kernel the clusters' tree.
    void setGroupArgs(cl::Kernel& kernel, const std::vector<Float4>& vertex, cl_uint first)
    {
        // Kernels with fewer arguments than first + 4 get no grouping. This covers the whole-list
        // reference kernels, for example a twelve-argument detection kernel.
        if (kernel.getInfo<CL_KERNEL_NUM_ARGS>() < first + 4)
            return;
        GroupBuffers& g = m_groups;
        // The cache is rebuilt when the size differs, when nothing has been built yet, or when any
        // component differs under exact float comparison. A rotated copy of the same body
        // therefore rebuilds it.
        if (g.vertex.size() != vertex.size() || g.start() == nullptr
            || !std::equal(vertex.begin(), vertex.end(), g.vertex.begin(), [](const Float4& a, const Float4& b) {
                   return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
               })) {
            hostkernels::SphereGroups groups =
                hostkernels::groupBySphere(vertex.data(), static_cast<int>(vertex.size()));
            hostkernels::padForDevice(groups);
            // All six buffers are replaced together, so the cluster set and the tree set always
            // describe the same list.
            g.start = input(groups.start.data(), bytes(groups.start));
            g.cluster = input(groups.cluster.data(), bytes(groups.cluster));
            g.bound = input(groups.bound.data(), bytes(groups.bound));
            g.plates = input(groups.plates.data(), bytes(groups.plates));
            g.node = input(groups.node.data(), bytes(groups.node));
            g.nodeBound = input(groups.nodeBound.data(), bytes(groups.nodeBound));
            g.vertex = vertex;
        }
        const cl::Buffer* clusters[] = {&g.start, &g.cluster, &g.bound, &g.plates};
        const cl::Buffer* tree[] = {&g.cluster, &g.plates, &g.node, &g.nodeBound};
        // The shadow kernel is recognised by its address, so only this rig's own m_shadow gets the
        // tree set. Every other kernel gets the cluster set.
        for (const cl::Buffer* b : &kernel == &m_shadow ? tree : clusters)
            check(kernel.setArg(first++, *b), "setArg");
    }

    template <typename T>
    static size_t bytes(const std::vector<T>& v) { return v.size() * sizeof(T); }

    // Returns whether this one status was a success, while m_error keeps only the first failure.
    // For example, status -5 with "launch" gives "launch failed with OpenCL status -5".
    bool check(cl_int err, const std::string& what)
    {
        if (err != CL_SUCCESS && m_error.empty())
            m_error = what + " failed with OpenCL status " + std::to_string(err);
        return err == CL_SUCCESS;
    }

    cl::Kernel build(const std::string& resource, const char* kernelName)
    {
        const std::string source = readResource(resource.c_str());
        if (source.empty()) {
            // CL_INVALID_VALUE stands for an unreadable or empty source, so the failure goes
            // through the same recording path as other errors.
            check(CL_INVALID_VALUE, std::string("reading ") + resource);
            return cl::Kernel();
        }
        cl_int err = CL_SUCCESS;
        cl::Program program(m_context, source, false, &err);
        if (!check(err, std::string("creating ") + resource))
            return cl::Kernel();
        // The program is built for the chosen device only, and on failure that device's build log
        // is appended to the message.
        err = program.build(std::vector<cl::Device>{m_device});
        if (err != CL_SUCCESS) {
            check(err, std::string("building ") + resource + ": "
                           + program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(m_device));
            return cl::Kernel();
        }
        cl::Kernel kernel(program, kernelName, &err);
        check(err, std::string("kernel ") + kernelName);
        return kernel;
    }

    cl::Buffer input(const void* data, size_t size)
    {
        cl_int err = CL_SUCCESS;
        // CL_MEM_COPY_HOST_PTR copies the data when the buffer is created, so the host memory need
        // not outlive the call. The const_cast only satisfies the constructor's signature for a
        // read-only buffer.
        cl::Buffer b(m_context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, size, const_cast<void*>(data), &err);
        check(err, "input buffer");
        return b;
    }
    cl::Buffer inout(void* data, size_t size)
    {
        cl_int err = CL_SUCCESS;
        cl::Buffer b(m_context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, data, &err);
        check(err, "read-write buffer");
        return b;
    }
    cl::Buffer output(size_t size)
    {
        cl_int err = CL_SUCCESS;
        cl::Buffer b(m_context, CL_MEM_WRITE_ONLY, size, nullptr, &err);
        check(err, "output buffer");
        return b;
    }
    // The fold expression sets the arguments left to right from index 0, so the buffers must be
    // passed in the kernel's parameter order.
    template <typename... Buffers>
    void setArgs(cl::Kernel& kernel, const Buffers&... buffers)
    {
        cl_uint index = 0;
        (check(kernel.setArg(index++, buffers), "setArg"), ...);
    }
    void launch(cl::Kernel& kernel, int items)
    {
        // The global size is the item count, and the work-group size is left to the
        // implementation.
        check(m_queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(static_cast<size_t>(items)),
                                           cl::NullRange),
              "launch");
    }
    void read(cl::Buffer& buffer, void* data, size_t size)
    {
        // CL_TRUE makes each read blocking, so the host vector holds the results when the call
        // returns.
        check(m_queue.enqueueReadBuffer(buffer, CL_TRUE, 0, size, data), "read");
    }
    // Returns ok() rather than this call's status, so once any step has failed, every later run
    // also returns false.
    bool finish()
    {
        check(m_queue.finish(), "finish");
        return ok();
    }

    std::string m_error;
    cl::Device m_device;
    cl::Context m_context;
    cl::CommandQueue m_queue;
    cl::Kernel m_affine, m_ray, m_collision, m_shadow;
    GroupBuffers m_groups;
};

#endif // CLKERNELRIG_H
