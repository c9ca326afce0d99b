// Packs a folder with .NET's ZipArchive (Optimal, a record for every folder), on a FileStream
// ("seekable") or on a stream that cannot seek ("stream", data descriptors).
using System.IO.Compression;

var (root, target, mode) = (args[0], args[1], args[2]);
using var file = File.Create(target);
using Stream output = mode == "stream" ? new ForwardOnly(file) : file;
using (var archive = new ZipArchive(output, ZipArchiveMode.Create, leaveOpen: true))
{
    foreach (var folder in Directory.GetDirectories(root, "*", SearchOption.AllDirectories).Order(StringComparer.Ordinal))
        archive.CreateEntry(Path.GetRelativePath(root, folder).Replace('\\', '/') + "/");
    foreach (var path in Directory.GetFiles(root, "*", SearchOption.AllDirectories).Order(StringComparer.Ordinal))
    {
        var entry = archive.CreateEntry(Path.GetRelativePath(root, path).Replace('\\', '/'), CompressionLevel.Optimal);
        using var written = entry.Open();
        using var read = File.OpenRead(path);
        read.CopyTo(written);
    }
}

// Writes through to a stream and hides that it can seek, as a pipe or a network stream would.
sealed class ForwardOnly(Stream inner) : Stream
{
    public override bool CanRead => false;
    public override bool CanSeek => false;
    public override bool CanWrite => true;
    public override long Length => throw new NotSupportedException();
    public override long Position { get => throw new NotSupportedException(); set => throw new NotSupportedException(); }
    public override void Flush() => inner.Flush();
    public override int Read(byte[] buffer, int offset, int count) => throw new NotSupportedException();
    public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException();
    public override void SetLength(long value) => throw new NotSupportedException();
    public override void Write(byte[] buffer, int offset, int count) => inner.Write(buffer, offset, count);
}
