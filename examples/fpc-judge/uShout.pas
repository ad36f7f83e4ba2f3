unit uShout;

{ Needs SysUtils for UpperCase: the add-unit test adds it to the implementation part. }

interface

function Shout(const S: string): string;

implementation

function Shout(const S: string): string;
begin
  Result := UpperCase(S) + '!';
end;

end.
