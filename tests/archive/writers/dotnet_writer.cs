// Packs a folder, a record for every folder, with .NET's ZipArchive (Optimal) on a FileStream
// ("seekable") or on a stream that cannot seek ("stream", data descriptors), or with the NuGet
// libraries SharpZipLib ("sharpziplib": ZipOutputStream, Deflate) and SharpCompress
// ("sharpcompress-deflate", "sharpcompress-bzip2": ZipWriter).
using System.IO.Compression;
using ICSharpCode.SharpZipLib.Zip;
using SharpCompress.Common;
using SharpCompress.Writers;

var (root, target, mode) = (args[0], args[1], args[2]);
var folders = Directory.GetDirectories(root, "*", SearchOption.AllDirectories).Order(StringComparer.Ordinal).ToList();
var files = Directory.GetFiles(root, "*", SearchOption.AllDirectories).Order(StringComparer.Ordinal).ToList();
string NameOf(string path) => Path.GetRelativePath(root, path).Replace('\\', '/');

using var file = File.Create(target);
switch (mode)
{
    case "seekable":
    case "stream":
    {
        using Stream output = mode == "stream" ? new ForwardOnly(file) : file;
        using var archive = new ZipArchive(output, ZipArchiveMode.Create, leaveOpen: true);
        foreach (var folder in folders)
            archive.CreateEntry(NameOf(folder) + "/");
        foreach (var path in files)
        {
            using var written = archive.CreateEntry(NameOf(path), System.IO.Compression.CompressionLevel.Optimal).Open();
            using var read = File.OpenRead(path);
            read.CopyTo(written);
        }
        break;
    }
    case "sharpziplib":
    {
        using var zip = new ZipOutputStream(file);
        foreach (var folder in folders)
        {
            zip.PutNextEntry(new ZipEntry(NameOf(folder) + "/") { IsUnicodeText = true });
            zip.CloseEntry();
        }
        foreach (var path in files)
        {
            zip.PutNextEntry(new ZipEntry(NameOf(path)) { IsUnicodeText = true });
            using var read = File.OpenRead(path);
            read.CopyTo(zip);
            zip.CloseEntry();
        }
        break;
    }
    case "sharpcompress-deflate":
    case "sharpcompress-bzip2":
    {
        var method = mode == "sharpcompress-bzip2" ? CompressionType.BZip2 : CompressionType.Deflate;
        using var writer = WriterFactory.OpenWriter(file, ArchiveType.Zip, new WriterOptions(method));
        foreach (var folder in folders)
            writer.WriteDirectory(NameOf(folder), null);
        foreach (var path in files)
        {
            using var read = File.OpenRead(path);
            writer.Write(NameOf(path), read, null);
        }
        break;
    }
    default:
        throw new ArgumentException($"no mode {mode}");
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
